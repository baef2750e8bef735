/*
 * Carries pixels between an ImageBuffer and a device texture, going through an intermediate buffer
 * only where memory kind, pixel type or size calls for one. Writing leads from the image memory,
 * by way of the caller's scratch if that memory is on the host, to the unpack pass. Reading uses
 * the texture's own read, or the pack pass into a temporary buffer followed by a memory copy. The
 * scratch belongs to the caller, so one allocation can serve several images in turn.
 */
#include "gpu/passes/transfer/image_texture_transfer.h"

#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/passes/core/image_buffer.h"
#include "gpu/passes/core/owned_memory_ref.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/transfer/transfer_passes.h"

#include <algorithm>

namespace me {
namespace {

OutputRegion regionOf(const IntRect& r) {
    return {r.x, r.y, r.width, r.height};
}

// Saturates instead of wrapping: the passes take a signed 32-bit pitch, and a longer row would
// come out of a plain cast as a wrong or negative number.
std::int32_t pitchPixelsOf(const ImageDesc& desc) {
    return std::int32_t(std::min<std::uint64_t>(desc.rowPixels, INT32_MAX));
}

} // namespace

void writeTexture(const ImageBuffer& image, PassContext& context, TextureHandle& texture,
                  OwnedMemoryRef& scratch) {
    MemoryRef source(image.memory);
    if (image.memory.kind() == kHostMemory) {
        // A scratch left in plain host memory (a host view's) cannot be unpacked from.
        if (!scratch.blockHandle() || scratch.kind() == kHostMemory ||
            scratch.size() < image.memory.size()) {
            // A scratch of 4 MB left by an earlier image serves a 1 MB image as it is, but an 8 MB
            // image brings us here.
            AllocOptions options;
            options.forDeviceWithFallback().setFlags(AllocOptions::kHostWriteOnly);
            if (!context.allocateMemory(image.memory.size(), scratch, options))
                return;
        }
        CopyRegion region;
        // Both sides use the image's geometry, so the staged copy keeps its row pitch and the
        // unpack below can use one pitch for either source.
        region.forImages(copyViewOf(image.geometry), copyViewOf(image.geometry), true);
        context.copyMemory(scratch, image.memory, region);
        source = scratch;
    }
    unpackBufferPass(context, image.geometry.pixelType, texture, regionOf(image.geometry.rect),
                     pitchPixelsOf(image.geometry), source);
}

void readTexture(ImageBuffer& image, PassContext& context, TextureHandle& texture) {
    const DeviceTexture* held = texture.texture().get();
    if (!held)
        return;
    const ImageDesc& b = image.geometry;
    const bool fits = held->region.width <= b.rect.width && held->region.height <= b.rect.height;
    // The direct read has no conversion step, so the types must agree. A kByte buffer takes the
    // pack route even if the texture matches and fits.
    if (b.pixelType != pixel::kByte && b.pixelType == held->pixelType && fits) {
        texture.read(*context.device, b.rect.width, b.rect.height, b.rowBytes, image.memory);
        return;
    }
    ImageDesc dense = b;
    dense.update(b, 0);
    OwnedMemoryRef packed;
    AllocOptions options;
    options.forDeviceWithFallback();
    (void)context.allocateMemory(dense.totalBytes, packed, options);
    // Only the texture's own pixels are read: the pack does not reach beyond its edges.
    const OutputRegion region{b.rect.x, b.rect.y, std::min(b.rect.width, held->region.width),
                              std::min(b.rect.height, held->region.height)};
    // For a 200 by 100 buffer and a 150 by 120 texture the region is 150 by 100, while the pitch
    // stays that of the dense layout.
    packTexturePass(context, texture, packed, b.pixelType, pitchPixelsOf(dense), region);
    CopyRegion copy;
    // The two layouts may differ in pitch, so each side is described by its own geometry.
    copy.forImages(copyViewOf(b), copyViewOf(dense), false);
    context.copyMemory(image.memory, packed, copy);
}

} // namespace me
