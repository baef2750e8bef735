#pragma once

#include "gpu/backends/devices/output_region.h"

// Drawing a frame's texture into the image the host receives.
namespace me {

class ImageBuffer;
class TextureHandle;
struct PassContext;

// The intersection of two rectangles; width and height 0 when they do not overlap.
OutputRegion sharedRegion(const OutputRegion& a, const OutputRegion& b);

// Writes the part of the texture that the image's rectangle shares with it into the image, in
// the image's pixel type and row pitch, rows in memory order. Pixels of the image outside that
// part keep their values. The pack pass writes memory the device reaches itself, and host
// memory through a packed device block. Where the rectangles differ, topDown
// measures rows from their top edges, else from their bottom edges (where the first row of either
// lies), as the texture upload places images. Does nothing while an error is pending, without a
// texture or memory, or for an image whose geometry is not drawable or larger than its memory.
void drawTextureToImage(PassContext& context, TextureHandle& texture, ImageBuffer& image,
                        bool topDown);

} // namespace me
