#pragma once

#include "gpu/backends/devices/output_region.h"

#include <cstdint>
#include <string>

namespace me {

class CpuImage;
class GpuDevice;
class ImageBuffer;
class TextureHandle;
struct RenderContext;

// The GPU passes that the render road, the pre-process stage and the message overlay run. Each
// call reports its failures into the calling thread's error context.
class RenderPasses {
public:
    virtual ~RenderPasses() = default;

    // Creates or replaces the handle's texture over the region in the frame's pixel type.
    virtual void createTexture(RenderContext& context, TextureHandle& texture, std::string name,
                               const OutputRegion& region, bool flag) = 0;
    // The pre-process input transform from source into destination.
    virtual void inputTransform(RenderContext& context, TextureHandle& source,
                                TextureHandle& destination, const OutputRegion& sourceRect,
                                const OutputRegion& targetRect, const OutputRegion& region,
                                bool linear, bool transformFlag, float transformAmount) = 0;
    // Composites the source over the destination at the texture point (u, v).
    virtual void composite(RenderContext& context, TextureHandle& source,
                           TextureHandle& destination, const OutputRegion& sourceRect, bool keepUp,
                           float scale, float u, float v) = 0;
    // Draws the output texture with the float image over it, inside clip, into the scratch
    // texture. The image covers textureRect; its first row in memory is the bottom row.
    virtual void overlayImage(RenderContext& context, const CpuImage& image, TextureHandle& output,
                              TextureHandle& scratch, const OutputRegion& textureRect,
                              const OutputRegion& clip) = 0;
    // Draws the texture into the output frame (frame2).
    virtual void drawOutput(RenderContext& context, TextureHandle& texture) = 0;
    // Uploads a frame converted on the CPU into the output frame.
    virtual void uploadCpuResult(RenderContext& context, const ImageBuffer& converted) = 0;
    // The source buffer's pixels as a host image of its geometry; false when they could not be
    // read.
    virtual bool downloadToCpu(RenderContext& context, const ImageBuffer& source,
                               CpuImage& out) = 0;

    // A CUDA device's context is current on the render thread from push to pop.
    virtual void pushDeviceContext(GpuDevice& device) = 0;
    virtual void popDeviceContext(GpuDevice& device) = 0;
};

} // namespace me
