#pragma once

#include "gpu/backends/devices/output_region.h"

#include <cstdint>

namespace me {

struct PassContext;
class TextureHandle;

// Blurs along two perpendicular axes, three passes per axis with falling lengths, alternating
// between the destination and the scratch texture; the result ends in the destination. The
// economical order leaves out an axis of radius 0. The first axis is at kCrossAngle, the second
// at 0 (rotated: the caller's angle and a quarter turn more).
struct TwoAxisBlur {
    PassContext& context;
    std::int32_t blurType;
    const TextureHandle& source;
    const TextureHandle& scratch;
    const TextureHandle& destination;
    OutputRegion region;
    float pixelAspect;
};

void twoAxisBlur(const TwoAxisBlur& blur, float radius1, float radius2, bool economical);
void rotatedTwoAxisBlur(const TwoAxisBlur& blur, float radius1, float radius2, float angle,
                        bool economical);
void twoAxisBlurWithBias(const TwoAxisBlur& blur, float radius1, float radius2, float bias1,
                         float bias2, bool economical);
// The source serves as a second scratch texture and is overwritten.
void twoAxisBlurInPlace(const TwoAxisBlur& blur, float radius1, float radius2, bool economical);

} // namespace me
