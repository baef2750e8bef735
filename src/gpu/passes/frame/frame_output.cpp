/*
 * Copies the overlap of a frame's texture and an image's rectangle into the image's memory. The
 * overlap is found first, then located in the image and in the texture, and a texture that does
 * not start at it is cut to a staging texture. The pack pass then writes straight into the image
 * where it can, or into a dense device block whose rows are copied across.
 */
#include "gpu/passes/frame/frame_output.h"

#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/passes/core/image_buffer.h"
#include "gpu/passes/core/owned_memory_ref.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/transfer/transfer_passes.h"
#include "gpu/passes/upload/region_copy_passes.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>

namespace me {
namespace {

constexpr const char* kStagingName = "out";

// Where `inner` starts in `outer`'s rows: columns from the left, rows from the edge the first
// row lies at.
struct RowOffset {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// For an inner rectangle at y 10 with height 20, in an outer one at y 0 with height 100, the row
// offset is 10 from the top edge and 100 - 30 = 70 from the bottom edge. The sums are 64-bit, so
// large coordinates do not overflow.
RowOffset offsetIn(const OutputRegion& inner, const OutputRegion& outer, bool topDown) {
    const std::int64_t y =
        topDown ? std::int64_t(inner.y) - outer.y
                : (std::int64_t(outer.y) + outer.height) - (std::int64_t(inner.y) + inner.height);
    return {std::int64_t(inner.x) - outer.x, y};
}

OutputRegion regionOf(const IntRect& r) {
    return {r.x, r.y, r.width, r.height};
}

} // namespace

OutputRegion sharedRegion(const OutputRegion& a, const OutputRegion& b) {
    const std::int64_t left = std::max(a.x, b.x);
    const std::int64_t top = std::max(a.y, b.y);
    // The far edges are summed in 64 bits, since x + width may exceed the 32-bit range. Rectangles
    // that only touch have right equal to left and count as not overlapping.
    const std::int64_t right = std::min(std::int64_t(a.x) + a.width, std::int64_t(b.x) + b.width);
    const std::int64_t bottom =
        std::min(std::int64_t(a.y) + a.height, std::int64_t(b.y) + b.height);
    if (right <= left || bottom <= top)
        return {std::int32_t(left), std::int32_t(top), 0, 0};
    return {std::int32_t(left), std::int32_t(top), std::int32_t(right - left),
            std::int32_t(bottom - top)};
}

void drawTextureToImage(PassContext& context, TextureHandle& texture, ImageBuffer& image,
                        bool topDown) {
    const DeviceTexture* held = texture.texture().get();
    const ImageDesc& desc = image.geometry;
    if (!currentErrorContext().isClear() || held == nullptr || !image.hasMemory() ||
        !desc.isDrawable() || image.memory.size() < desc.totalBytes || !context.device)
        return;
    TraceScope scope("FrDO");
    const OutputRegion imageRect = regionOf(desc.rect);
    const OutputRegion shared = sharedRegion(held->region, imageRect);
    if (shared.width <= 0 || shared.height <= 0)
        return;
    const OutputRegion size{0, 0, shared.width, shared.height};

    // The shared part lies inside the image's rectangle, so both offsets are at least 0 and can be
    // cast to unsigned below. With rows 256 bytes apart and 4 bytes per pixel, offset (2, 3)
    // starts at byte 3 * 256 + 2 * 4 = 776.
    const RowOffset at = offsetIn(shared, imageRect, topDown);
    const std::uint64_t bpp = desc.bytesPerPixel;
    const MemoryRef target =
        image.memory.subView(std::uint64_t(at.y) * desc.rowBytes + std::uint64_t(at.x) * bpp);
    // The pack reads from the texture's first pixel: a texture that starts elsewhere is cut to
    // the shared part first. Packing even where the pixel types match beats the texture's own
    // read on PoCL (frame_passes_bench).
    TextureHandle source = texture;
    if (const RowOffset from = offsetIn(shared, held->region, topDown);
        from.x != 0 || from.y != 0) {
        TextureHandle staging;
        staging.setName(kStagingName);
        // If the staging texture cannot be created, the image is left as it was.
        if (!staging.create(*context.device, held->pixelType, kStagingName, size, 0, 0, 0))
            return;
        regionCopyPass(context, texture, staging, held->region, shared, false, topDown, false, 1.0f,
                       false);
        source = staging;
    }

    const std::uint64_t rowBytes = std::uint64_t(shared.width) * bpp;
    // The direct path hands the row pitch to the pack pass as a 32-bit count of pixels, so it must
    // divide evenly and fit. Rows 1026 bytes apart at 4 bytes per pixel leave a remainder of 2 and
    // take the path below.
    if (image.memory.kind() != kHostMemory && desc.rowBytes % bpp == 0 &&
        desc.rowPixels <= std::uint64_t(INT32_MAX)) {
        MemoryRef view(target);
        packTexturePass(context, source, view, desc.pixelType, std::int32_t(desc.rowPixels), size);
        return;
    }
    // Host memory, or rows not a whole number of pixels apart: pack densely on the device and
    // copy the rows over.
    OwnedMemoryRef packed;
    AllocOptions options;
    options.forDeviceWithFallback();
    if (!context.allocateMemory(rowBytes * std::uint64_t(shared.height), packed, options))
        return;
    packTexturePass(context, source, packed, desc.pixelType, shared.width, size);
    const std::uint64_t rows = std::uint64_t(shared.height);
    // Both views describe the same rows and width and differ only in pitch. For 100 shared pixels
    // of 4 bytes in an image with 512-byte rows, 400 bytes are copied per row, and the destination
    // advances by 512 while the source advances by 400.
    const ImageCopyView dense{shared.height, rowBytes, rowBytes, rowBytes * rows};
    const ImageCopyView pitched{shared.height, rowBytes, desc.rowBytes, desc.rowBytes * rows};
    CopyRegion copy;
    context.copyMemory(target, packed, copy.forImages(pitched, dense, false));
}

} // namespace me
