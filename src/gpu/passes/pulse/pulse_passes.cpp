/*
 * Launches three kernels whose look moves with a phase. The host reduces the phase to a few
 * scalars, the pulse among them, and stores these in a parameter block. Each pass then binds its
 * inputs followed by the output and executes its entry with the phase passed along as well. No
 * state is kept between calls, so the same arguments give the same block.
 */
#include "gpu/passes/pulse/pulse_passes.h"

#include "gpu/passes/core/packed_colour.h"
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/image/pass_arguments.h"

#include <cmath>

namespace me {
namespace {

constexpr int kWaveEntry = 90;
constexpr int kRingBlendEntry = 91;
constexpr int kRingTintEntry = 92;

// Filled by position, so the order of the fields must match both the initialiser in pulsedWavePass
// and the kernel's layout: 28 header bytes and seven floats make 56.
struct WaveBlock {
    PassHeader header;
    float waves, b, c, glow, gain, angle, pulse;
};
static_assert(sizeof(WaveBlock) == 56);

struct RingBlendBlock {
    PassHeader header;
    float aspect, pulse, b, rings, shift;
};
static_assert(sizeof(RingBlendBlock) == 48);

struct RingTintBlock {
    PassHeader header;
    float red, green, blue, alpha, aspect, pulse, w, b, c, g, h;
};
static_assert(sizeof(RingTintBlock) == 72);

// Needs a region with a height above zero; 1920 by 1080 gives about 1.78.
float aspectOf(const OutputRegion& region) {
    return float(region.width) / float(region.height);
}

} // namespace

// The sine is taken in double and narrowed only after the bias is added. With a bias of 1 the sum
// runs from 0 to 2 before kB scales it.
float pulseOf(float phase) {
    return float(std::sin(double(phase) * kPulseRate * 2 - kPulsePhase) + kPulseBias) * kB;
}

// The gain is b * kPulseGain + 1, so b = 0 leaves it at 1. The pulse is forced to exactly 0 for n
// = 0, while the angle still follows the phase.
void pulsedWavePass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                    const OutputRegion& region, float phase, std::int32_t n, float b, float c,
                    float d) {
    PassArguments<WaveBlock, 1> args({{},
                                      float(n),
                                      b,
                                      c,
                                      d,
                                      b * kPulseGain + 1,
                                      phase * kAngleSpan * 2,
                                      n != 0 ? pulseOf(phase) * c * kB : 0.0f});
    args.setTextures({&input, &output});
    args.execute(context, kWaveEntry, region, phase);
}

// The block's order differs from the parameters': m goes in as rings before d, which becomes the
// shift. An amount of 0 stills the pulse without changing the rings.
void pulsedRingBlendPass(PassContext& context, const TextureHandle& first,
                         const TextureHandle& second, const TextureHandle& output,
                         const OutputRegion& region, float phase, float b, float d, float amount,
                         std::int32_t m) {
    PassArguments<RingBlendBlock, 2> args(
        {{}, aspectOf(region), pulseOf(phase) * amount * kB, b, float(m), d});
    args.setTextures({&first, &second, &output});
    args.execute(context, kRingBlendEntry, region, phase);
}

void pulsedRingTintPass(PassContext& context, const TextureHandle& first,
                        const TextureHandle& second, const TextureHandle& third,
                        const TextureHandle& output, const OutputRegion& region, float phase,
                        float w, float b, float c, std::uint32_t packedColour, float g, float h,
                        float alpha, float amount) {
    // The packed value carries the colour alone; the alpha argument travels beside it and reaches
    // the block as its fourth component.
    const Vec4f colour = packedColourToVec4(packedColour, alpha);
    // b and c share the factor kTap[5], whereas w, g and h reach the kernel unscaled.
    PassArguments<RingTintBlock, 3> args({{},
                                          colour.x,
                                          colour.y,
                                          colour.z,
                                          colour.w,
                                          aspectOf(region),
                                          pulseOf(phase) * amount * kB,
                                          w,
                                          b * kTap[5],
                                          c * kTap[5],
                                          g,
                                          h});
    args.setTextures({&first, &second, &third, &output});
    args.execute(context, kRingTintEntry, region, phase);
}

} // namespace me
