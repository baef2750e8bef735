/*
 * Supplies a Renderer with fixed or test-set answers for its host stages, so a test can run the
 * real sequence of stages without a host. Tests set the public fields before a render; the
 * overrides copy them into the context, log the stages of interest and call the optional hooks.
 * What finish was told is kept in finishes. The log and the passes belong to the caller and have
 * to outlive the renderer.
 */
#pragma once

#include "platform/lock.h"
#include "render_fakes.h"

namespace me::test {

// A renderer whose host stages come from the test: a device, frame geometry, rectangles and
// what the effect's render and finish do. Every stage it runs is logged.
class TestRenderer final : public Renderer {
public:
    TestRenderer(EffectInstance& owner, RenderPasses& passes, EventLog& log)
        : Renderer(owner, nullptr, nullptr, passes), log_(log) {}

    // Used up by one render: acquireDevice moves it out, so a test sets it again before the next
    // one. Left null, the render goes on without a device.
    std::shared_ptr<GpuDevice> device;
    OutputRegion frame{0, 0, 1920, 1080};
    OutputRegion output{0, 0, 1920, 1080};
    bool skip = false;
    bool direct = false;
    RenderKey key;
    std::int32_t resultMode = 0;
    // Hooks may be empty. onEffect runs inside the effect stage, before the result mode is handed
    // back, and onMemoryChecked may change the status once the memory check is past.
    std::function<void(RenderContext&)> onEffect;
    std::function<void(RenderStatus&)> onMemoryChecked;
    // Whether the render failed, as the final renderer decides it from the arguments.
    struct FinishCall {
        bool afterReport, errorsReported, hasMessages;
    };
    std::vector<FinishCall> finishes;

protected:
    std::pair<float, float> downsampleFactors(CallContext&) override { return {1.0f, 1.0f}; }
    void prepare() override { log_.push_back("prepare"); }
    void readHostFrame(CallContext&, HostFramePart& host) override {
        // The callback uses this renderer's log, so the host frame has to be released while the
        // renderer still exists.
        host.releases.push_back([this] { log_.push_back("host handles"); });
    }
    void selectRenderKey(CallContext&, RenderKey& out) override { out = key; }
    bool wantsAllCallbacks() override { return false; }
    bool acquireDevice(CallContext&, TraceScope&, std::shared_ptr<GpuDevice>& out,
                       RenderStatus&) override {
        out = std::move(device);
        return out != nullptr;
    }
    void readFrameGeometry(CallContext&, RenderContext& render, TraceScope&) override {
        ImageDesc desc;
        desc.set({frame.x, frame.y, frame.width, frame.height}, 0);
        render.frame0.setGeometry(desc);
        // A skip is raised here, while the geometry is read, and so ahead of the memory check.
        if (skip)
            render.status.setSkip();
    }
    void readOutputSettings(CallContext&, RenderContext& render) override {
        render.frameRect = frame;
        render.outputRect = output;
        render.layerRect = frame;
        render.region0 = output;
        render.region1 = output;
        // Describes the output as byte pixels with rows of width x 4 bytes: 7680 for a width of
        // 1920.
        render.frame2.setGeometry(ImageDesc(pixel::kByte, 1, std::uint64_t(frame.width) * 4, 0,
                                            {0, 0, frame.width, frame.height}, {}, 1, 0));
    }
    void readTiming(CallContext&, HostFramePart&, const ImageBuffer&, RenderTiming&) override {}
    void afterMemoryCheck(CallContext&, RenderContext&, RenderStatus& status) override {
        log_.push_back("after memory check");
        if (onMemoryChecked)
            onMemoryChecked(status);
    }
    bool finish(CallContext&, RenderContext&, bool afterReport, bool errorsReported,
                bool hasMessages) override {
        log_.push_back("finish");
        finishes.push_back({afterReport, errorsReported, hasMessages});
        // True means that the render failed, so Renderer::render then returns false to the test.
        return errorsReported || hasMessages;
    }
    bool renderDirect(CallContext&, RenderContext&) override { return direct; }
    void lockRender(ScopedLock& guard, CallContext&) override { guard = lock_.lock(); }
    void renderEffect(CallContext&, RenderContext& render, const OutputRegion&, ImageBuffer&,
                      std::int32_t& mode) override {
        log_.push_back("render effect");
        if (onEffect)
            onEffect(render);
        mode = resultMode;
    }

private:
    EventLog& log_;
    Mutex lock_;
};

} // namespace me::test
