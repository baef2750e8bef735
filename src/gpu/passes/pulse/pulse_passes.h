#pragma once

#include "gpu/backends/devices/output_region.h"

#include <cstdint>

namespace me {

struct PassContext;
class TextureHandle;

// The pulse of a phase, in [0, 1] for kPulseBias 1: the same for every pulsed pass.
float pulseOf(float phase);

// The input's colour scaled by a wave of n periods travelling along x with the phase, plus a
// glow of d following its alpha; n = 0 leaves out the pulse.
void pulsedWavePass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                    const OutputRegion& region, float phase, std::int32_t n, float b, float c,
                    float d);
// From the first input to the second in m rings about the centre, moved by the pulse.
void pulsedRingBlendPass(PassContext& context, const TextureHandle& first,
                         const TextureHandle& second, const TextureHandle& output,
                         const OutputRegion& region, float phase, float b, float d, float amount,
                         std::int32_t m);
// The first two inputs mixed by w and the pulse, tinted towards a packed 0xRRGGBB colour where
// the third input is opaque, by rings about the centre.
void pulsedRingTintPass(PassContext& context, const TextureHandle& first,
                        const TextureHandle& second, const TextureHandle& third,
                        const TextureHandle& output, const OutputRegion& region, float phase,
                        float w, float b, float c, std::uint32_t packedColour, float g, float h,
                        float alpha, float amount);

} // namespace me
