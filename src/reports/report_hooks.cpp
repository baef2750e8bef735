/*
 * Plugs the trace reporter, the diagnostic record and the report upload into the hooks of the
 * host, effect and user-interface code. Small adapters implement the interfaces those layers
 * expect and forward each call, keeping no report data of their own. Once installReportHooks has
 * registered them, errors flow from traced calls into the reporter and from there, through one
 * listener per queue, to the user-message queues.
 */
#include "reports/report_hooks.h"

#include "effects/effect_catalogue.h"
#include "host/host_facts.h"
#include "host/trace_reporter_hooks.h"
#include "host/user_message_queue.h"
#include "reports/diagnostic_info.h"
#include "reports/instance_reports.h"
#include "reports/problem_report_upload.h"
#include "reports/render_reports.h"
#include "reports/trace_reporter.h"
#include "runtime/trace/traced_call.h"
#include "ui/problem_report_service.h"

namespace me {
namespace {

class QueueListener final : public ReportListener {
public:
    explicit QueueListener(UserMessageQueue& queue) : queue_(queue) {}

    void onErrorReport(CallContext* context, const ReportRecord& report,
                       std::int32_t reason) override {
        queue_.onErrorReport(context, report, reason);
    }
    void onRenderStatus(CallContext* context, const StatusRecord& status) override {
        queue_.onRenderStatus(context, status);
    }

private:
    // Held by reference: the queue has to outlive this listener, which connectQueue hands to its
    // caller.
    UserMessageQueue& queue_;
};

// The listener is owned before it is connected, so it is freed if connecting throws. The caller
// then owns it as the connection.
std::unique_ptr<SignalConnection> connectQueue(UserMessageQueue& queue) {
    auto listener = std::make_unique<QueueListener>(queue);
    traceReporter().connect(*listener, 0);
    return listener;
}

void reportThreadErrors(CallContext* context, ErrorContext& errors) {
    traceReporter().reportThreadErrors(context, errors);
}

class DiagnosticHostFacts final : public HostFactsRecorder {
public:
    void effectRegistered(std::uint32_t effectId) override {
        // An id the catalogue does not know leaves the diagnostic record as it was.
        if (const EffectDescriptor* descriptor = EffectCatalogue::instance().find(effectId))
            diagnosticInfo().setHostInfo(*descriptor);
    }
    void hostApplication(std::string text) override {
        diagnosticInfo().setHostApplication(std::move(text));
    }
    void hostVersion(std::string text) override {
        diagnosticInfo().setHostVersion(std::move(text));
    }
    void hostLanguage(std::string text) override {
        diagnosticInfo().setHostLanguage(std::move(text));
    }
};

DiagnosticHostFacts gHostFacts;

class UploadService final : public ProblemReportService {
public:
    ReportRecord snapshot() override { return traceReporter().copyReportRecord(); }
    // Sends the report it is given, not the reporter's current one, so the user's comment stays
    // with the snapshot taken earlier even if a new error has arrived since.
    ReportUploadResult submit(const ReportRecord& report, const juce::String& comment,
                              int timeoutMs) override {
        ReportUploadResult result;
        result.accepted = submitProblemReport(report, comment, result.caseId, result.message,
                                              result.detail, timeoutMs);
        return result;
    }
};

UploadService gUploadService;

} // namespace

void installReportHooks() {
    // The hooks receive plain addresses of functions and file-scope objects, so no ownership
    // passes to them.
    setThreadErrorHandler(&reportThreadErrors);
    setQueueConnector(&connectQueue);
    setHostFactsRecorder(&gHostFacts);
    setProblemReportService(&gUploadService);
    setRenderReporting(&reporterRenderReporting());
    setInstanceServices(reporterInstanceServices());
}

} // namespace me
