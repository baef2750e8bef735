/*
 * Lets rendering code report through an interface, without knowing the reporter or the diagnostic
 * record. Errors, render status and notifications go to the trace reporter, device facts go to the
 * diagnostic record, and reportFacts combines both for display. The adapter has no state of its
 * own.
 */
#include "reports/render_reports.h"

#include "reports/diagnostic_info.h"
#include "reports/report_status_file.h"
#include "reports/trace_reporter.h"

namespace me {
namespace {

class ReporterRenderReporting final : public RenderReporting {
public:
    bool hasNoNewReport() override { return traceReporter().hasNoNewReport(); }
    bool reportThreadErrors(CallContext* context, ErrorContext& errors) override {
        return traceReporter().reportThreadErrors(context, errors);
    }
    void addRenderStatus(CallContext* context, const StatusRecord& status) override {
        traceReporter().addRenderStatus(context, status);
    }
    ReportFacts reportFacts() override {
        // One copy is taken up front, so code, detail, module and text all belong to the same
        // error.
        const ErrorRecord error = traceReporter().lastError();
        ReportFacts facts;
        facts.errorCode = ErrorCode(error.code);
        facts.errorDetail = error.detail;
        facts.errorModule = error.module;
        facts.errorText = error.text;
        // The flag is an argument, so the reporter is asked before the diagnostic record takes its
        // lock.
        facts.deviceListText =
            diagnosticInfo().describeDevices(kScreenDevices, traceReporter().hasNoNewReport());
        facts.osVersionText = diagnosticInfo().snapshot().systemVersion;
        return facts;
    }
    void noteRenderRequest(const DeviceKey& key) override {
        diagnosticInfo().setRenderRequest(key);
    }
    void countDeviceRender(const DeviceKey& key) override {
        diagnosticInfo().countDeviceRender(key);
    }
    void noteFailedDevice(const DeviceKey& key) override { diagnosticInfo().noteFailedDevice(key); }
    void notifyListeners(CallContext* context) override {
        traceReporter().notifyListeners(context);
    }

private:
    // The information screen's level: the device in use in a few words. The problem report's
    // listing of every device runs to hundreds of characters, off both sides of the screen.
    static constexpr std::int32_t kScreenDevices = 2;
};

} // namespace

// Passes one render's figures on to the statistics of the status file, with width and height
// joined into one size.
void StatusFileStatistics::record(std::int32_t width, std::int32_t height, float timeScale,
                                  bool throughCommandEntry, std::int32_t framework) {
    file_.statistics().record({width, height}, timeScale, throughCommandEntry, framework);
}

RenderReporting& reporterRenderReporting() {
    // One shared object is enough for all callers, since it only forwards.
    static ReporterRenderReporting reporting;
    return reporting;
}

} // namespace me
