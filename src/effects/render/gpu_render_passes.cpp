#include "effects/render/gpu_render_passes.h"

#include "effects/cpu/cpu_image.h"
#include "effects/render/render_context.h"
#include "gpu/backends/cuda/cuda_api.h"
#include "gpu/backends/cuda/cuda_context_guard.h"
#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/passes/core/texture_handle.h"
#include "runtime/errors/error_codes.h"
#include "runtime/trace/trace_scope.h"

#include <cstring>

namespace me {
namespace {

void reportMissingPass(TraceTag tag, SourceLine line = SourceLine::here()) {
    TraceScope scope(tag);
    currentErrorContext().report(code::kShaderMissing, kNoDetail, ModuleId(40), line, scope);
}

} // namespace

GpuRenderPasses::GpuRenderPasses() = default;
GpuRenderPasses::~GpuRenderPasses() = default;

void GpuRenderPasses::createTexture(RenderContext& context, TextureHandle& texture,
                                    std::string name, const OutputRegion& region, bool) {
    texture.create(context, std::move(name), region, 0, 2, 2);
}

void GpuRenderPasses::inputTransform(RenderContext&, TextureHandle&, TextureHandle&,
                                     const OutputRegion&, const OutputRegion&, const OutputRegion&,
                                     bool, bool, float) {
    reportMissingPass("RPIT");
}

void GpuRenderPasses::composite(RenderContext&, TextureHandle&, TextureHandle&, const OutputRegion&,
                                bool, float, float, float) {
    reportMissingPass("RPCo");
}

void GpuRenderPasses::overlayImage(RenderContext&, const CpuImage&, TextureHandle&, TextureHandle&,
                                   const OutputRegion&, const OutputRegion&) {
    reportMissingPass("RPTO");
}

void GpuRenderPasses::drawOutput(RenderContext&, TextureHandle&) {
    reportMissingPass("RPDO");
}

void GpuRenderPasses::uploadCpuResult(RenderContext& context, const ImageBuffer& converted) {
    context.frame2.copyFrom(context, converted);
}

bool GpuRenderPasses::downloadToCpu(RenderContext& context, const ImageBuffer& source,
                                    CpuImage& out) {
    GpuImage view;
    OwnedMemoryRef scratch;
    if (!source.hostView(context, view, scratch) || view.memory.size() < view.desc.totalBytes ||
        !out.allocate(view.desc))
        return false;
    std::memcpy(out.memory().data(), view.memory.data(), view.desc.totalBytes);
    return true;
}

void GpuRenderPasses::pushDeviceContext(GpuDevice& device) {
    const auto* cuda = dynamic_cast<const CudaDevice*>(&device);
    if (cuda == nullptr)
        return;
    cudaContext_ = std::make_unique<CudaContextGuard>();
    cudaContext_->pushDevice(*cuda);
    if (cudaContext_->pushed())
        cuda::cudaApi().runtime.cudaDeviceSynchronize();
}

void GpuRenderPasses::popDeviceContext(GpuDevice&) {
    cudaContext_.reset();
}

} // namespace me
