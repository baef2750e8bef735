/*
 * Lays a host-memory float picture over a frame texture while handing on only the pixels that can
 * show. It intersects the clip with the part the image really holds, packs those pixels top row
 * first into a temporary buffer, and gives that to overlayHostPicture. With no overlap or an
 * unusable image, the frame is copied to the output instead.
 */
#include "gpu/passes/frame/image_overlay.h"

#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/passes/core/image_buffer.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/frame/frame_output.h"
#include "gpu/passes/image/pyramid_passes.h"
#include "gpu/passes/overlay/text_overlay.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace me {
namespace {

// The size test keeps the row copies below inside the image's memory, whatever its descriptor
// claims.
bool usable(const ImageBuffer& image) {
    const ImageDesc& d = image.geometry;
    return image.hasMemory() && image.memory.kind() == kHostMemory &&
           d.pixelType == pixel::kFloat && d.isDrawable() && image.memory.size() >= d.totalBytes;
}

} // namespace

void overlayHostImage(PassContext& context, const ImageBuffer& image, const TextureHandle& frame,
                      const TextureHandle& output, const OutputRegion& imageRect,
                      const OutputRegion& clip) {
    if (!currentErrorContext().isClear())
        return;
    TraceScope scope("FrOv");
    const ImageDesc& d = image.geometry;
    // The image's own size bounds what is read of it, whatever imageRect says.
    const OutputRegion covered{imageRect.x, imageRect.y, std::min(imageRect.width, d.rect.width),
                               std::min(imageRect.height, d.rect.height)};
    const OutputRegion area = sharedRegion(clip, covered);
    if (area.width <= 0 || area.height <= 0 || !usable(image)) {
        copyPass(context, frame, output, {0, 0, imageRect.width, imageRect.height});
        return;
    }
    // The overlay pass takes a top-down picture of the clipped area.
    const std::uint64_t rowBytes = d.bytesPerPixel * std::uint64_t(area.width);
    std::vector<unsigned char> pixels(rowBytes * std::uint64_t(area.height));
    // area is in frame pixels, so the image's origin is taken off: area.x 50 with imageRect.x 10
    // starts at column 40.
    const std::int64_t column = std::int64_t(area.x) - imageRect.x;
    for (std::int32_t r = 0; r < area.height; ++r) {
        const std::int64_t fromTop = std::int64_t(area.y) - imageRect.y + r;
        // A bottom-up image 100 rows high keeps its top line in row 99, so fromTop 10 reads row
        // 89.
        const std::int64_t row = d.bottomUp ? d.rect.height - 1 - fromTop : fromTop;
        std::memcpy(pixels.data() + std::uint64_t(r) * rowBytes,
                    image.memory.data() + std::uint64_t(row) * d.rowBytes +
                        std::uint64_t(column) * d.bytesPerPixel,
                    rowBytes);
    }
    // pixels is declared before picture and so outlives it, which matters because picture is bound
    // to that memory.
    ImageBuffer picture(ImageBuffer::kInput);
    picture.bindHostMemory(ImageDesc(pixel::kFloat, d.bgrOrder, rowBytes, 0,
                                     {0, 0, area.width, area.height}, ScaleRatio(), 0,
                                     ImageBuffer::kReady),
                           pixels.data());
    overlayHostPicture(context, picture, frame, output, imageRect, area);
}

} // namespace me
