/*
 * Holds the process-wide pointer to the render reporting and falls back to a silent one while none
 * is installed.
 */
#include "effects/render/render_reporting.h"

#include <atomic>

namespace me {
namespace {

class SilentReporting final : public RenderReporting {
public:
    // Renderer::render runs the GPU stage only when this is true, so rendering works without an
    // installed reporting.
    bool hasNoNewReport() override { return true; }
    bool reportThreadErrors(CallContext*, ErrorContext&) override { return false; }
    void addRenderStatus(CallContext*, const StatusRecord&) override {}
    ReportFacts reportFacts() override { return {}; }
    void noteRenderRequest(const DeviceKey&) override {}
    void countDeviceRender(const DeviceKey&) override {}
    void noteFailedDevice(const DeviceKey&) override {}
};

std::atomic<RenderReporting*>& installed() {
    static std::atomic<RenderReporting*> reporting{nullptr};
    return reporting;
}

} // namespace

RenderReporting& renderReporting() {
    static SilentReporting silent;
    RenderReporting* reporting = installed().load(std::memory_order_acquire);
    return reporting != nullptr ? *reporting : silent;
}

RenderReporting* setRenderReporting(RenderReporting* reporting) {
    // The pointer is not owned: the installed object must outlive its use, and the caller can put
    // the returned one back.
    return installed().exchange(reporting, std::memory_order_acq_rel);
}

} // namespace me
