/*
 * Launches at most one kernel per call. The caller's scalars go behind a PassHeader in a parameter
 * block, the textures are bound with the inputs first and the output last, and a fixed entry
 * number picks the kernel. One-input passes hand their block to runOneInputPass; the others fill a
 * PassArguments themselves and set the textures before execute. Nothing is kept between calls.
 */
#include "gpu/passes/blend/blend_passes.h"

#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/image/pass_arguments.h"

#include <cmath>

namespace me {
namespace {

constexpr int kThreeScalarEntry = 47;
constexpr int kOneScalarEntry = 48;
constexpr int kScalarFlagEntry = 49;
constexpr int kPulsedAmountEntry = 50;
constexpr int kThreeInputEntry = 51;
constexpr int kTwoInputEntry = 55;
constexpr int kOverlayEntry = 56;

struct ThreeScalarBlock {
    PassHeader header;
    float a, b, c;
};
// 28 header bytes and three 4-byte floats. A failure means that padding or a changed header has
// moved what the kernel reads.
static_assert(sizeof(ThreeScalarBlock) == 40);

struct OneScalarBlock {
    PassHeader header;
    float a;
};
static_assert(sizeof(OneScalarBlock) == 32);

struct ScalarFlagBlock {
    PassHeader header;
    float a;
    std::int32_t flag;
};
static_assert(sizeof(ScalarFlagBlock) == 36);

struct PulsedAmountBlock {
    PassHeader header;
    // Amount first, the reverse of pulsedAmount's parameters; both are floats, so the compiler
    // would not catch a swap.
    float amount, phase;
};
static_assert(sizeof(PulsedAmountBlock) == 36);

struct OverlayBlock {
    PassHeader header;
    std::int32_t dx, dy, width, height;
};
static_assert(sizeof(OverlayBlock) == 44);

} // namespace

void threeScalarPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                     const OutputRegion& region, float a, float b, float c) {
    runOneInputPass(context, kThreeScalarEntry, ThreeScalarBlock{{}, a, b, c}, input, output,
                    region);
}

void oneScalarPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                   const OutputRegion& region, float a) {
    runOneInputPass(context, kOneScalarEntry, OneScalarBlock{{}, a}, input, output, region);
}

void scalarFlagPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                    const OutputRegion& region, float a, bool flag) {
    runOneInputPass(context, kScalarFlagEntry, ScalarFlagBlock{{}, a, flag ? 1 : 0}, input, output,
                    region);
}

float pulsedAmount(float phase, float amount) {
    // The sine is taken in double and then narrowed. It lies in [-1, 1], so the result swings
    // between 0 and twice the amount: a wave of 0.5 with an amount of 2 gives 3.
    const float wave = float(std::sin(double(phase) * kPulseRate * kPulseScale + kPulseShift));
    return (wave + 1.0f) * amount;
}

void pulsedAmountPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                      const OutputRegion& region, float phase, float amount) {
    runOneInputPass(context, kPulsedAmountEntry,
                    PulsedAmountBlock{{}, pulsedAmount(phase, amount), phase}, input, output,
                    region);
}

void threeInputPass(PassContext& context, const TextureHandle& first, const TextureHandle& second,
                    const TextureHandle& third, const TextureHandle& output,
                    const OutputRegion& region) {
    PassArguments<HeaderOnlyBlock, 3> args;
    args.setTextures({&first, &second, &third, &output});
    args.execute(context, kThreeInputEntry, region);
}

void twoInputPass(PassContext& context, const TextureHandle& first, const TextureHandle& second,
                  const TextureHandle& output, const OutputRegion& region, bool skip) {
    PassArguments<HeaderOnlyBlock, 2> args;
    args.setTextures({&first, &second, &output});
    // With skip set the output keeps what it held; no input is copied into it.
    if (!skip)
        args.execute(context, kTwoInputEntry, region);
}

// For a region at y = 0 of height 100 and an overlay at y = 10 of height 20, dy is 100 - 30 = 70
// rows up from the bottom. An overlay hanging over the left or bottom edge gives a negative dx or
// dy.
void overlayPass(PassContext& context, const TextureHandle& frame, const TextureHandle& overlay,
                 const TextureHandle& output, const OutputRegion& region,
                 const OutputRegion& overlayRect) {
    // Texture rows count from the bottom, so the overlay's offset is taken between bottom edges.
    PassArguments<OverlayBlock, 2> args(
        {{},
         overlayRect.x - region.x,
         (region.y + region.height) - (overlayRect.y + overlayRect.height),
         overlayRect.width,
         overlayRect.height});
    args.setTextures({&frame, &overlay, &output});
    args.execute(context, kOverlayEntry, region);
}

} // namespace me
