#pragma once

#include "gpu/backends/devices/output_region.h"

#include <cstdint>

namespace me {

struct PassContext;
class TextureHandle;

// One blur along a direction (angle in degrees) of 15 taps, by the kernel variant of the blur
// type; a length too short to matter copies the input instead. A type without a variant runs
// nothing.
void directionalBlurPass(PassContext& context, std::int32_t blurType, const TextureHandle& input,
                         const TextureHandle& output, const OutputRegion& region, float pixelAspect,
                         float value, float angle, float length, float bias);
// The same along the nearer image axis, with taps on whole pixels mixed towards a neighbour.
void axisBlurPass(PassContext& context, std::int32_t blurType, const TextureHandle& input,
                  const TextureHandle& output, const OutputRegion& region, float pixelAspect,
                  float value, float angle, float length, float bias);
// The blur program's copy: the input at each pixel's centre.
void blurCopyPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                  const OutputRegion& region, float value);

// The mean of the first input over a spiral of 128 offsets whose radius grows with the index,
// weighted by the second input's alpha when `flag` is set, mixed back towards the first input
// by 1 - mix. A radius that is not positive copies the first input.
void spiralSamplePass(PassContext& context, const TextureHandle& first, const TextureHandle& second,
                      const TextureHandle& output, const OutputRegion& region, float pixelAspect,
                      float radius, float mix, bool flag);

} // namespace me
