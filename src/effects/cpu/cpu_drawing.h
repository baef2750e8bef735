#pragma once

#include "effects/cpu/image_pair.h"
#include "effects/cpu/pixel_ops.h"

namespace me {

// Drawing into an ImagePair's working image. blend true blends over what is there, false
// copies. Sources may be float, half or 8-bit images in either channel order and either row
// orientation; rectangles are in the images' own coordinates.

// Equal sizes copy pixel for pixel; other sizes are area-sampled.
void drawImage(ImagePair& pair, const CpuImage& source, const IntRect& sourceRect,
               const IntRect& destinationRect, bool blend);
// Always area-sampled; a scale within a small tolerance of 1 samples at scale 1.
void drawImageF(ImagePair& pair, const CpuImage& source, const IntRect& sourceRect,
                const FloatRect& destinationRect, bool blend);

void fillAll(ImagePair& pair, const ColorF& colour, bool blend);
void fillRect(ImagePair& pair, const IntRect& rect, const ColorF& colour, bool blend);
// Cells that the rect covers in part get that share of the colour.
void fillRectF(ImagePair& pair, const FloatRect& rect, const ColorF& colour, bool blend);
void setPixel(ImagePair& pair, std::int32_t x, std::int32_t y, const ColorF& colour, bool blend);

// The alpha-weighted mean colour of a float area of the source, which must lie inside it.
ColorF sampleArea(const CpuImage& source, const FloatRect& area);

} // namespace me
