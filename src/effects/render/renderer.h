#pragma once

#include "effects/render/render_context.h"
#include "platform/lock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace me {

class CallContext;
class EffectInstance;
class ImagePair;
class RenderPasses;
class RenderStatisticsSink;
class SharedGpuClient;
class ShaderTable;
class TextureHandle;
class TraceScope;
struct FrameState;

// Draws a frame on the CPU when the GPU stage did not: after a problem report the information
// screen, for a status with lines the status screen.
class CpuRenderObject {
public:
    explicit CpuRenderObject(EffectInstance* owner) : owner(owner) {}
    virtual ~CpuRenderObject() = default;
    virtual void draw(CallContext& context, RenderContext& render, ImagePair& image);

    EffectInstance* owner;
};

class PlaceholderCpuRender final : public CpuRenderObject {
public:
    PlaceholderCpuRender() : CpuRenderObject(nullptr) {}
    void draw(CallContext& context, RenderContext& render, ImagePair& image) override;
};

// Turns one render request of the host into one output frame along a fixed road of stages; the
// final renderer answers the stages that talk to the host.
class Renderer {
public:
    static constexpr std::int32_t kLowMemoryCode = 808004;
    static constexpr std::int32_t kRenderModule = 40;

    Renderer(EffectInstance& owner, SharedGpuClient* gpuClient, RenderStatisticsSink* statistics,
             RenderPasses& passes);
    virtual ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // True when the frame was rendered or a stage skipped it.
    bool render(CallContext& context);
    // The margin in pixels that the effect's passes want around the frame this render; the
    // road itself has no use for it.
    virtual void takeFrameMargin(CallContext&, RenderContext&, std::int32_t /*margin*/) {}
    // Releases the compiled programs on a thread of its own and waits for it.
    void releaseGpuPrograms();

    // Every render key seen so far with its count, in key order.
    std::string renderCountsText() const;
    ShaderTable& shaders() { return *shaders_; }
    bool extraFrameBuffer() const { return extraFrameBuffer_; }

    // Pieces of the road, each usable on its own.
    bool prepareAndCheck(CallContext& context, TraceScope& scope, RenderContext& render);
    void setupRenderContext(CallContext& context, TraceScope& scope, RenderContext& render);
    void checkGpuMemory(CallContext& context, RenderContext& render);
    void runGpuStage(CallContext& context, RenderContext& render);
    void drawAndCompose(CallContext& context, RenderContext& render);
    void composeOnly(CallContext& context, RenderContext& render, FrameState& frame,
                     bool passesSkipped);
    void renderCpu(CallContext& context, RenderContext& render, CpuRenderObject& object);
    void renderCpuFallback(CallContext& context, RenderContext& render);

protected:
    // ---- The stages of the final renderer
    // The host's horizontal and vertical downsample factors of the call.
    virtual std::pair<float, float> downsampleFactors(CallContext& context) = 0;
    virtual void prepare() = 0;
    virtual void readHostFrame(CallContext& context, HostFramePart& hostFrame) = 0;
    virtual void selectRenderKey(CallContext& context, RenderKey& key) = 0;
    virtual bool wantsAllCallbacks() = 0;
    // True when a render device was taken into `device`.
    virtual bool acquireDevice(CallContext& context, TraceScope& scope,
                               std::shared_ptr<GpuDevice>& device, RenderStatus& status) = 0;
    // The input buffers of the frame; may mark the render skipped.
    virtual void readFrameGeometry(CallContext& context, RenderContext& render,
                                   TraceScope& scope) = 0;
    // The colour settings and the rectangles of the frame.
    virtual void readOutputSettings(CallContext& context, RenderContext& render) = 0;
    virtual void readTiming(CallContext& context, HostFramePart& hostFrame,
                            const ImageBuffer& frame, RenderTiming& timing) = 0;
    virtual void afterMemoryCheck(CallContext& context, RenderContext& render,
                                  RenderStatus& status) = 0;
    // True when the render failed.
    virtual bool finish(CallContext& context, RenderContext& render, bool afterReport,
                        bool errorsReported, bool hasMessages) = 0;
    // True when this stage finished the frame itself.
    virtual bool renderDirect(CallContext& context, RenderContext& render) = 0;
    virtual void lockRender(ScopedLock& guard, CallContext& context) = 0;
    // The effect's own render into the output frame; resultMode 2 asks for the CPU upload.
    virtual void renderEffect(CallContext& context, RenderContext& render,
                              const OutputRegion& region, ImageBuffer& output,
                              std::int32_t& resultMode) = 0;

    EffectInstance& owner() { return owner_; }
    SharedGpuClient* gpuClient() { return gpuClient_; }

private:
    void countRender(const RenderKey& key, TraceScope& scope);
    std::string countsText() const; // the lock is held
    // The information screen after a report, else the status screen when there are lines.
    void renderCpuScreen(CallContext& context, RenderContext& render, bool noReport);
    void recordRender(CallContext& context, RenderContext& render);

    EffectInstance& owner_;
    bool extraFrameBuffer_;
    SharedGpuClient* gpuClient_;
    RenderStatisticsSink* statistics_;
    RenderPasses& passes_;
    mutable Mutex lock_;
    std::map<RenderKey, std::uint32_t> renderCounts_;
    std::unique_ptr<ShaderTable> shaders_;
    CpuRenderObject cpuRenderer_;
};

} // namespace me
