#pragma once

// The renderer the effect instance owns: the render road with the stages that talk to the host
// (device choice, the host's buffers, timing, output geometry, finishing) and the frame
// provider that binds the host's buffers.

#include "effects/render/host_frame_provider.h"
#include "effects/render/renderer.h"
#include "gpu/backends/sharing/channel_options.h"
#include "gpu/backends/sharing/channel_server.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace me {

// Where render devices come from: the shared GPU client's pick for command-entry renders, and
// the device the host hands a callback (its 32-byte device record).
class RenderDeviceSource {
public:
    virtual ~RenderDeviceSource() = default;
    virtual std::shared_ptr<GpuDevice> pickDevice() = 0;
    virtual std::shared_ptr<GpuDevice> deviceForHost(CallContext& context,
                                                     const void* hostDevice) = 0;
};

// Host colour modes of the output.
std::int32_t colourModeOf(std::int32_t hostValue);

class HostRenderer final : public Renderer {
public:
    struct Services {
        RenderDeviceSource& devices;
        RenderPasses& passes;
        ChannelOptions channel;
        RenderStatisticsSink* statistics = nullptr;
        // Renders one frame more than the host asks for, reading the layer of the next.
        bool oneMoreFrame = false;
    };

    HostRenderer(EffectInstance& owner, Services services);
    ~HostRenderer() override;

    HostFrameProvider& frameProvider() { return frames_; }
    bool oneMoreFrame() const { return oneMoreFrame_; }

    // The first call picks a device once so later renders find it ready; later calls do nothing.
    void warmUpDevice(CallContext& context);
    // Callback renders at a preview level do less work: level 0 or 1 a quarter, 2 a half.
    static void levelScaledCount(CallContext& context, std::int32_t& count);
    // The output's colour mode as the host reports it (0 when it cannot be read).
    static std::int32_t queryColourMode(CallContext& context);
    // Whether a render of these flags failed.
    static bool finishDecision(CallContext* context, std::uint32_t hostKind,
                               const RenderTiming& timing, bool afterReport, bool errorsReported,
                               bool hasMessages);

protected:
    std::pair<float, float> downsampleFactors(CallContext& context) override;
    void prepare() override {}
    void readHostFrame(CallContext& context, HostFramePart& hostFrame) override;
    void selectRenderKey(CallContext& context, RenderKey& key) override;
    bool wantsAllCallbacks() override;
    bool acquireDevice(CallContext& context, TraceScope& scope, std::shared_ptr<GpuDevice>& device,
                       RenderStatus& status) override;
    void readFrameGeometry(CallContext& context, RenderContext& render, TraceScope& scope) override;
    void readOutputSettings(CallContext& context, RenderContext& render) override;
    void readTiming(CallContext& context, HostFramePart& hostFrame, const ImageBuffer& frame,
                    RenderTiming& timing) override;
    void afterMemoryCheck(CallContext& context, RenderContext& render,
                          RenderStatus& status) override;
    bool finish(CallContext& context, RenderContext& render, bool afterReport, bool errorsReported,
                bool hasMessages) override;
    bool renderDirect(CallContext& context, RenderContext& render) override;
    void lockRender(ScopedLock& guard, CallContext& context) override;
    void renderEffect(CallContext& context, RenderContext& render, const OutputRegion& region,
                      ImageBuffer& output, std::int32_t& resultMode) override;

private:
    bool acquireOwnGpuDevice(std::shared_ptr<GpuDevice>& device);
    bool acquireHostGpuDevice(CallContext& context, std::shared_ptr<GpuDevice>& device);

    HostFrameProvider frames_;
    RenderDeviceSource& devices_;
    RenderPasses& passes_;
    std::atomic<std::uint8_t> warmUpPending_{1};
    ChannelServer channel_;
    bool oneMoreFrame_;
};

} // namespace me
