#pragma once

#include "effects/render/render_passes.h"

#include <memory>

namespace me {

class CudaContextGuard;

// The render passes on the render device, one object per renderer: the CUDA context it pushes
// is popped under the same render lock.
class GpuRenderPasses final : public RenderPasses {
public:
    GpuRenderPasses();
    ~GpuRenderPasses() override;

    void createTexture(RenderContext& context, TextureHandle& texture, std::string name,
                       const OutputRegion& region, bool flag) override;
    void inputTransform(RenderContext& context, TextureHandle& source, TextureHandle& destination,
                        const OutputRegion& sourceRect, const OutputRegion& targetRect,
                        const OutputRegion& region, bool linear, bool transformFlag,
                        float transformAmount) override;
    void composite(RenderContext& context, TextureHandle& source, TextureHandle& destination,
                   const OutputRegion& sourceRect, bool keepUp, float scale, float u,
                   float v) override;
    void overlayImage(RenderContext& context, const CpuImage& image, TextureHandle& output,
                      TextureHandle& scratch, const OutputRegion& textureRect,
                      const OutputRegion& clip) override;
    void drawOutput(RenderContext& context, TextureHandle& texture) override;
    void uploadCpuResult(RenderContext& context, const ImageBuffer& converted) override;
    bool downloadToCpu(RenderContext& context, const ImageBuffer& source, CpuImage& out) override;
    // Pushes the CUDA device's context and waits for the device once.
    void pushDeviceContext(GpuDevice& device) override;
    void popDeviceContext(GpuDevice& device) override;

private:
    std::unique_ptr<CudaContextGuard> cudaContext_;
};

} // namespace me
