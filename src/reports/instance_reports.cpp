/*
 * Connects effect instances to the report layer through a set of services. Each opened instance
 * gets its own status file and a share in the process-wide stall monitor, while the problem-report
 * state is one object for all.
 */
#include "reports/instance_reports.h"

#include "reports/diagnostic_info.h"
#include "reports/render_reports.h"
#include "reports/report_status_file.h"
#include "reports/trace_monitor.h"
#include "reports/trace_reporter.h"
#include "runtime/trace/trace_clock.h"

namespace me {

namespace {

class StatusAndMonitor final : public InstanceReports {
public:
    // statistics_ is built from status_, so status_ must stay declared first; it is then also
    // destroyed last.
    explicit StatusAndMonitor(std::uint32_t effectId) : status_(effectId), statistics_(status_) {}

    void start() override {
        // The record is process-wide, so the instance started last leaves its time there.
        diagnosticInfo().setInstanceId(std::uint64_t(msSinceProcessStart()));
        traceMonitor().start();
        monitorShare_ = true;
        status_.startMaintenance();
        traceMonitor().setStatusTarget(&status_);
    }
    void finishStatus() override {
        // Detached before finish, so the monitor is not left pointing at a status file that is
        // already closed off.
        traceMonitor().setStatusTarget(nullptr);
        status_.finish();
    }
    void releaseMonitor() override {
        // The flag pairs each stop with a start: a second call, or one without start, does not
        // give up another instance's share.
        if (monitorShare_)
            traceMonitor().stop(false);
        monitorShare_ = false;
    }
    RenderStatisticsSink* statistics() override { return &statistics_; }

private:
    ReportStatusFile status_;
    StatusFileStatistics statistics_;
    bool monitorShare_ = false;
};

class ReporterWatch final : public ReportListener {
public:
    explicit ReporterWatch(std::function<void(CallContext*)> onChange)
        : onChange_(std::move(onChange)) {}
    void onErrorReport(CallContext* context, const ReportRecord&, std::int32_t) override {
        // The report itself is dropped; both events only tell the watcher that something changed.
        onChange_(context);
    }
    void onRenderStatus(CallContext* context, const StatusRecord&) override { onChange_(context); }

private:
    std::function<void(CallContext*)> onChange_;
};

class ReporterState final : public ProblemReportState {
public:
    bool pending() override {
        const std::int32_t state = traceReporter().state();
        return state == TraceReporter::kReportWritten || state == TraceReporter::kEarlierReport;
    }
    void acknowledge() override { traceReporter().acknowledge(); }
    std::unique_ptr<SignalConnection> watch(std::function<void(CallContext*)> onChange) override {
        auto watch = std::make_unique<ReporterWatch>(std::move(onChange));
        // The reporter is given the object by reference; it lives on the heap, so its address
        // survives the move to the caller.
        traceReporter().connect(*watch, 0);
        return watch;
    }
};

} // namespace

InstanceServices reporterInstanceServices() {
    // Static because the returned services hold a bare pointer to it.
    static ReporterState state;
    InstanceServices services;
    services.openReports = [](std::uint32_t effectId) -> std::unique_ptr<InstanceReports> {
        return std::make_unique<StatusAndMonitor>(effectId);
    };
    services.reports = &state;
    return services;
}

} // namespace me
