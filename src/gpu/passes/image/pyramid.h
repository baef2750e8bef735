#pragma once

#include "gpu/backends/devices/output_region.h"

#include <cstdint>

// Softening by resolution: a short pyramid of halved copies, of which the two levels around
// the requested scale are blended with a weight that moves smoothly between them.
namespace me {

struct PassContext;
class TextureHandle;

// The number of pyramid levels, the full-size one included, for a scale below kOne.
int pyramidLevelCount(float scale);
// How far a scale below kOne lies from the coarser of its two levels toward the finer one.
float pyramidBlendWeight(float scale);

// The destination receives the source at the scale; at kOne or more it is a plain copy. The
// address modes are those of the result texture.
void pyramidPass(PassContext& context, const TextureHandle& source, TextureHandle& destination,
                 const OutputRegion& region, float aspectFactor, float scale,
                 std::int32_t addressModeX, std::int32_t addressModeY);

// The pyramid at `amount` (at least kFloor), then the scale blur of that radius about
// pairA + pairB, in place.
void scaleBlur(PassContext& context, TextureHandle& texture, const OutputRegion& region,
               float aspectFactor, float amount, const float pairA[2], const float pairB[2]);

struct ScaleBlurSetting {
    bool enabled = false;
    float amount = 0.0f;
};
static_assert(sizeof(ScaleBlurSetting) == 8);

// scaleBlur about the picture's centre, unless the setting is off or its amount is kOne.
void scaleBlurIfEnabled(PassContext& context, TextureHandle& texture, const OutputRegion& region,
                        float aspectFactor, ScaleBlurSetting setting);

} // namespace me
