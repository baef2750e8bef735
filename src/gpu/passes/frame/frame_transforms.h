#pragma once

#include "gpu/backends/devices/output_region.h"

// The transforms of the pre-process stage between the effect's result and the frame's output,
// both drawn by the region blend pass. Rectangles are in the frame's pixels with y from the top;
// topDown says whether texture row 0 lies at a rectangle's top or bottom edge, as the texture
// upload placed the frame.
namespace me {

class TextureHandle;
struct PassContext;

// Stretches the whole source, which covers sourceRect, over targetRect of the destination, which
// covers region; the rest of the region becomes transparent black. zoom scales the picture by
// amount about the target's centre (2 doubles it). linear reads the source through a linear
// filter, else the nearest texel; the source's own sampling settings are restored afterwards.
void inputTransformPass(PassContext& context, TextureHandle& source, TextureHandle& destination,
                        const OutputRegion& sourceRect, const OutputRegion& targetRect,
                        const OutputRegion& region, bool linear, bool zoom, float amount,
                        bool topDown);

// Writes the source, which covers sourceRect, into the whole destination moved so that its
// centre lies at the source point (u, v) and scaled by `scale` about it; the destination
// outside it becomes transparent black. u runs from the source's left edge, v from its top edge
// when keepUp is set and from its bottom edge otherwise, both over [0, 1]. The placement is
// rounded to whole pixels. A scale that is not a positive finite number is 1.
void compositeAtPoint(PassContext& context, TextureHandle& source, TextureHandle& destination,
                      const OutputRegion& sourceRect, bool keepUp, float scale, float u, float v,
                      bool topDown);

} // namespace me
