/*
 * Carries out the frame-level GPU steps by forwarding to shared pass functions: creating textures,
 * placing the input, compositing, overlaying images, and moving pixels between the device and the
 * CPU. The input transform, the composite and the final draw take their row order from the output
 * frame, frame2. pushDeviceContext and popDeviceContext bracket work that needs a CUDA context and
 * share one guard.
 */
#include "effects/render/gpu_render_passes.h"

#include "effects/cpu/cpu_image.h"
#include "effects/render/render_context.h"
#include "gpu/backends/cuda/cuda_api.h"
#include "gpu/backends/cuda/cuda_context_guard.h"
#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/frame/frame_output.h"
#include "gpu/passes/frame/frame_transforms.h"
#include "gpu/passes/frame/image_overlay.h"

#include <cstring>

namespace me {
namespace {

// Texture rows follow the frames' row order, as the upload placed the input: the output
// frame's says where rectangles that differ meet.
bool topDownFrames(const RenderContext& context) {
    return context.frame2.geometry.bottomUp == 0;
}

} // namespace

GpuRenderPasses::GpuRenderPasses() = default;
// Destroying the guard held by cudaContext_ needs its complete type, which is included here.
GpuRenderPasses::~GpuRenderPasses() = default;

void GpuRenderPasses::createTexture(RenderContext& context, TextureHandle& texture,
                                    std::string name, const OutputRegion& region, bool) {
    texture.create(context, std::move(name), region, 0, 2, 2);
}

// The unnamed flag and amount are ignored; the pass gets fixed values in their place.
void GpuRenderPasses::inputTransform(RenderContext& context, TextureHandle& source,
                                     TextureHandle& destination, const OutputRegion& sourceRect,
                                     const OutputRegion& targetRect, const OutputRegion& region,
                                     bool linear, bool, float) {
    // The frame's transform amount is the parameter version's factor, which the upload carries
    // without resizing the frame: zooming the result by it here would shrink every frame.
    inputTransformPass(context, source, destination, sourceRect, targetRect, region, linear, false,
                       1.0f, topDownFrames(context));
}

void GpuRenderPasses::composite(RenderContext& context, TextureHandle& source,
                                TextureHandle& destination, const OutputRegion& sourceRect,
                                bool keepUp, float scale, float u, float v) {
    compositeAtPoint(context, source, destination, sourceRect, keepUp, scale, u, v,
                     topDownFrames(context));
}

void GpuRenderPasses::overlayImage(RenderContext& context, const CpuImage& image,
                                   TextureHandle& output, TextureHandle& scratch,
                                   const OutputRegion& textureRect, const OutputRegion& clip) {
    ImageBuffer view(ImageBuffer::kInput);
    // An image without memory leaves the view unbound, and the overlay call is still made with it.
    if (image.hasMemory())
        view.bindHostMemory(image.desc(), image.memory().data());
    overlayHostImage(context, view, output, scratch, textureRect, clip);
}

void GpuRenderPasses::drawOutput(RenderContext& context, TextureHandle& texture) {
    drawTextureToImage(context, texture, context.frame2, topDownFrames(context));
}

void GpuRenderPasses::uploadCpuResult(RenderContext& context, const ImageBuffer& converted) {
    context.frame2.copyFrom(context, converted);
}

bool GpuRenderPasses::downloadToCpu(RenderContext& context, const ImageBuffer& source,
                                    CpuImage& out) {
    GpuImage view;
    OwnedMemoryRef scratch;
    // The order matters: hostView fills the view before its size is compared, and out is allocated
    // last, so an earlier failure leaves it untouched. The size test keeps memcpy from reading
    // past the source.
    if (!source.hostView(context, view, scratch) || view.memory.size() < view.desc.totalBytes ||
        !out.allocate(view.desc))
        return false;
    std::memcpy(out.memory().data(), view.memory.data(), view.desc.totalBytes);
    return true;
}

void GpuRenderPasses::pushDeviceContext(GpuDevice& device) {
    // The pointer cast gives null for a device that is not a CudaDevice, and then no guard is
    // made.
    const auto* cuda = dynamic_cast<const CudaDevice*>(&device);
    if (cuda == nullptr)
        return;
    cudaContext_ = std::make_unique<CudaContextGuard>();
    cudaContext_->pushDevice(*cuda);
    // Waits for the device's queued work, but only when the guard reports that the context was
    // pushed.
    if (cudaContext_->pushed())
        cuda::cudaApi().runtime.cudaDeviceSynchronize();
}

void GpuRenderPasses::popDeviceContext(GpuDevice&) {
    // Does nothing when no guard is held, so a pop may follow a push that returned early.
    cudaContext_.reset();
}

} // namespace me
