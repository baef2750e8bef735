#pragma once

#include "effects/screens/information_screen.h"
#include "gpu/backends/device_key.h"
#include "runtime/errors/error_context.h"

#include <cstdint>
#include <string>

namespace me {

class CallContext;

// What the render road asks of the problem reports and the diagnostic record, which live in a
// layer above it; the report layer installs the real one when the library loads.
class RenderReporting {
public:
    virtual ~RenderReporting() = default;

    // No problem report was written since the library was loaded.
    virtual bool hasNoNewReport() = 0;
    // True when this call wrote the report.
    virtual bool reportThreadErrors(CallContext* context, ErrorContext& errors) = 0;
    virtual void addRenderStatus(CallContext* context, const StatusRecord& status) = 0;
    virtual ReportFacts reportFacts() = 0;

    virtual void noteRenderRequest(const DeviceKey& key) = 0;
    virtual void countDeviceRender(const DeviceKey& key) = 0;
    // Keeps the first failed device.
    virtual void noteFailedDevice(const DeviceKey& key) = 0;

    // Hands the latest report to the report listeners again.
    virtual void notifyListeners(CallContext*) {}
};

// The installed reporting, or one that has never reported and records nothing.
RenderReporting& renderReporting();
// Returns the one it replaces (null for the built-in one).
RenderReporting* setRenderReporting(RenderReporting* reporting);

// The per-effect usage record's render counts.
class RenderStatisticsSink {
public:
    virtual ~RenderStatisticsSink() = default;
    virtual void record(std::int32_t width, std::int32_t height, float timeScale,
                        bool throughCommandEntry, std::int32_t framework) = 0;
};

} // namespace me
