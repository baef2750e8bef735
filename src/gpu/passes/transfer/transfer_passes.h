#pragma once

#include "gpu/backends/devices/output_region.h"

#include <cstdint>

// Passes that move pixels between a texture and device memory laid out as an image, and the
// clear. Buffer pixel (x, y) of the region starts at element x + y * rowPitchPixels; rows keep
// their memory order.
namespace me {

class MemoryRef;
class TextureHandle;
struct PassContext;

// The shader-table entries by buffer pixel type 0, 1, 2.
inline constexpr int kUnpackEntries[] = {9, 8, 7};
inline constexpr int kPackEntries[] = {12, 11, 10};
inline constexpr int kClearEntry = 14;

// Fills the texture from the buffer. A pixel type outside 0 to 2 does nothing.
void unpackBufferPass(PassContext& context, std::int32_t pixelType, TextureHandle& texture,
                      const OutputRegion& region, std::int32_t rowPitchPixels,
                      const MemoryRef& buffer);
// Writes the texture into the buffer in the pixel type. A pixel type outside 0 to 2 does
// nothing.
void packTexturePass(PassContext& context, TextureHandle& texture, MemoryRef& buffer,
                     std::int32_t pixelType, std::int32_t rowPitchPixels,
                     const OutputRegion& region);
// Makes the region of the texture transparent black.
void clearPass(PassContext& context, TextureHandle& output, const OutputRegion& region);

} // namespace me
