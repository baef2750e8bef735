#pragma once

#include "gpu/backends/devices/output_region.h"

#include <cstdint>

// Single launches over one to four inputs with a few scalars each. They read their inputs and
// write the output's texture over the region; failures land in the calling thread's error
// context. What each kernel makes of its scalars is in docs/kernels.md.
namespace me {

struct PassContext;
class TextureHandle;

// The packed 0xRRGGBB colour, opaque; the top byte is ignored.
void fillColourPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                    std::uint32_t packedColour);
void headerOnlyPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                    const OutputRegion& region);
void singleFactorPass(PassContext& context, const TextureHandle& source,
                      const TextureHandle& output, const OutputRegion& region, float a);
void threeFactorPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                     const OutputRegion& region, float a, float b, float c);
void fourFactorPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                    const OutputRegion& region, float a, float b, float c, float d);
void twoFactorFlagPass(PassContext& context, const TextureHandle& source,
                       const TextureHandle& output, const OutputRegion& region, float a, float b,
                       bool flag);
void twoIntegerPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                    const OutputRegion& region, std::int32_t a, std::int32_t b);
// The window centre ± width / 2, clamped to [0, 1].
void rangeWindowPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                     const OutputRegion& region, float centre, float width);
// From the source texture's size to the output texture's.
void resizePass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                const OutputRegion& region);
void powerPairPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                   const OutputRegion& region, float a, float b);
void twoInputPowerPairPass(PassContext& context, const TextureHandle& inputA,
                           const TextureHandle& inputB, const TextureHandle& output,
                           const OutputRegion& region, float a, float b);
// Angle in degrees; distance in units of the height.
void directionalOffsetPass(PassContext& context, const TextureHandle& source,
                           const TextureHandle& output, const OutputRegion& region,
                           float aspectFactor, float angle, float distance, float amount);
void colourAmountPass(PassContext& context, const TextureHandle& source,
                      const TextureHandle& output, const OutputRegion& region, float header,
                      float amount, std::uint32_t packedColour);
void twoInputTexelPass(PassContext& context, const TextureHandle& inputA,
                       const TextureHandle& inputB, const TextureHandle& output,
                       const OutputRegion& region, float header, float v);
void fourInputMixPass(PassContext& context, const TextureHandle& input1,
                      const TextureHandle& input2, const TextureHandle& input3,
                      const TextureHandle& input4, const TextureHandle& output,
                      const OutputRegion& region, float a, float b, float c, float d);

} // namespace me
