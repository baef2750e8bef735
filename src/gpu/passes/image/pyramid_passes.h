#pragma once

#include "gpu/backends/devices/output_region.h"

#include <cstdint>

// The single launches that the resolution pyramid and the scale blur are built from. Each reads
// its inputs and writes its destination's texture over the region; failures land in the
// calling thread's error context.
namespace me {

struct PassContext;
class TextureHandle;

void copyPass(PassContext& context, const TextureHandle& source, const TextureHandle& destination,
              const OutputRegion& region);
// Halves a level: srcWidth and srcHeight are the source level's size.
void downsamplePass(PassContext& context, const TextureHandle& source,
                    const TextureHandle& destination, const OutputRegion& region,
                    float aspectFactor, std::int32_t srcWidth, std::int32_t srcHeight);
// Resamples through the source's sampler.
void texelCopyPass(PassContext& context, const TextureHandle& source,
                   const TextureHandle& destination, const OutputRegion& region);
// Weight 0 gives the coarse level, 1 the fine one.
void levelBlendPass(PassContext& context, const TextureHandle& coarse, const TextureHandle& fine,
                    const TextureHandle& destination, const OutputRegion& region, float weight);
// The scale blur about pairA + pairB; the radius is `amount`, at least kFloor.
void radiusPass(PassContext& context, const TextureHandle& source, const TextureHandle& destination,
                const OutputRegion& region, float amount, const float pairA[2],
                const float pairB[2]);

// Gives an operation's result to the caller's destination: a copy into the destination's
// texture when that one filters linearly, else the destination is pointed at the result. A
// destination without a texture counts as filtering to the nearest texel.
void deliverResult(PassContext& context, const TextureHandle& result, TextureHandle& destination,
                   const OutputRegion& region);

} // namespace me
