#pragma once

// What an effect instance needs of the report layer, which sits above it: its report-status
// document, the stall monitor's share, and the problem-report state that the report button
// shows. The report layer installs the factory when the library loads; without one (tests of
// the layers below) an instance runs without them.

#include <cstdint>
#include <functional>
#include <memory>

namespace me {

class CallContext;
class RenderStatisticsSink;
class SignalConnection;

class InstanceReports {
public:
    virtual ~InstanceReports() = default;
    // Records the instance in the diagnostics, takes a share of the stall monitor and starts the
    // status document's upkeep with the monitor refreshing it.
    virtual void start() = 0;
    // Detaches the document from the monitor and finishes it.
    virtual void finishStatus() = 0;
    // Gives the share of the stall monitor back; the last share stops its thread.
    virtual void releaseMonitor() = 0;
    // Where the renderer files its renders; null for none.
    virtual RenderStatisticsSink* statistics() = 0;
};

class ProblemReportState {
public:
    virtual ~ProblemReportState() = default;
    // A report the user has not dealt with yet.
    virtual bool pending() = 0;
    virtual void acknowledge() = 0;
    // Calls onChange on every report and status the reporter announces, until the connection
    // is destroyed.
    virtual std::unique_ptr<SignalConnection> watch(std::function<void(CallContext*)> onChange) = 0;
};

struct InstanceServices {
    std::function<std::unique_ptr<InstanceReports>(std::uint32_t effectId)> openReports;
    ProblemReportState* reports = nullptr;
};

void setInstanceServices(InstanceServices services);
const InstanceServices& instanceServices();

} // namespace me
