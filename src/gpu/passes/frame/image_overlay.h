#pragma once

#include "gpu/backends/devices/output_region.h"

// A picture drawn on the CPU at the frame's size, laid over the frame on the device.
namespace me {

class ImageBuffer;
class TextureHandle;
struct PassContext;

// Lays the float image (pixel type 0, host memory), which covers imageRect, over the frame
// texture into the output texture, inside clip only; elsewhere, and entirely when the image
// cannot be used, the output is the frame. Rectangles are in the frame's pixels with y from the
// top; the image's rows run as its geometry's bottomUp says. Only the clipped part crosses to the
// device.
void overlayHostImage(PassContext& context, const ImageBuffer& image, const TextureHandle& frame,
                      const TextureHandle& output, const OutputRegion& imageRect,
                      const OutputRegion& clip);

} // namespace me
