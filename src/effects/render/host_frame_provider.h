#pragma once

// Turns the host's pixel buffers of one render into the render context's image buffers: the
// input, the layer input, the extra layers and the output, bound over the host's memory.

#include "gpu/backends/devices/output_region.h"

#include <cstdint>
#include <map>
#include <memory>

namespace me {

class CallContext;
class EffectInstance;
class GpuDevice;
class ImageBuffer;
class ParamDef;
class TraceScope;
struct HostRenderInput;
struct LayerGeometry;
struct RenderContext;
struct RenderStatus;

class HostFrameProvider {
public:
    explicit HostFrameProvider(EffectInstance& owner);

    bool usesLayerParam() const { return usesLayerParam_; }
    // The owner's layer input, once its parameters are defined.
    const ParamDef* layerParam() const;

    // Fills the render context's buffers for this call; on failure the render is skipped and
    // makes no output, and the error passes outward.
    void fetchFrames(CallContext& context, RenderContext& render, TraceScope& stage);
    // Makes the host's output frame match the rectangle; resultMode 2 when the output buffer
    // is the host's (a command-entry call's output is always).
    void createHostOutput(CallContext& context, RenderContext& render, const OutputRegion& rect,
                          ImageBuffer& output, std::int32_t& resultMode);

    // Steps of the fetch, each usable on its own.
    bool fetchFramesCpu(CallContext& context, RenderContext& render, TraceScope& stage);
    bool fetchFramesGpu(CallContext& context, RenderContext& render, TraceScope& stage);
    bool acquireBufferCpu(CallContext& context, const LayerGeometry& geometry, const void* image,
                          bool extraLayer, ImageBuffer& target, TraceScope& stage, bool& logged);
    bool acquireBufferGpu(CallContext& context, const LayerGeometry& geometry, void* frame,
                          ImageBuffer& target, const std::shared_ptr<GpuDevice>& device,
                          TraceScope& stage, bool& logged);
    void updateBufferStates(HostRenderInput& input, RenderContext& render);
    // Empty buffers take the geometry of their filled partner; the output takes the input's.
    static void fillEmptyGeometry(RenderContext& render);

private:
    // The host index of each extra layer of the call, by its key in the render context's map.
    std::map<std::int64_t, std::int32_t> extraLayerIndexes(CallContext& context);

    EffectInstance& owner_;
    bool usesLayerParam_;
};

} // namespace me
