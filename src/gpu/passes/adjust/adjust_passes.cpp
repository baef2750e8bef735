/*
 * Turns the settings of simple image passes, such as fills, factor adjustments, resizes, offsets
 * and mixes, into parameter blocks and launches the matching kernel over an output region. Each
 * pass pairs an entry number with a block whose header is left at its defaults here. Passes with
 * one source go through runOneInputPass; those with none, two or four build a PassArguments, call
 * setTextures with the inputs first and the output last, then call execute. No pass keeps state
 * between calls.
 */
#include "gpu/passes/adjust/adjust_passes.h"

#include "gpu/passes/core/packed_colour.h"
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/image/pass_arguments.h"

#include <cmath>

namespace me {
namespace {

// An entry number selects the kernel, so it must be paired with the block layout that kernel
// reads. The names are not a full guide: kThreeFactorEntry is launched with a FourFactorBlock and
// kTwoIntegerEntry with floats.
constexpr int kResizeEntry = 15;
constexpr int kSingleFactorEntry = 16;
constexpr int kFillColourEntry = 17;
constexpr int kThreeFactorEntry = 18;
constexpr int kColourAmountEntry = 19;
constexpr int kHeaderOnlyEntry = 20;
constexpr int kTwoFactorFlagEntry = 21;
constexpr int kRangeWindowEntry = 22;
constexpr int kFourFactorEntry = 23;
constexpr int kFourInputMixEntry = 24;
constexpr int kTwoIntegerEntry = 29;
constexpr int kPowerPairEntry = 32;
constexpr int kTwoInputPowerPairEntry = 33;
constexpr int kDirectionalOffsetEntry = 34;
constexpr int kTwoInputTexelEntry = 38;

// The kernel reads these bytes as its own struct, so field order and size are a contract with the
// kernel source. The header takes 28 bytes and each field 4, here 28 + 4 = 32; the assertions stop
// the build if padding or a header change breaks that.
struct OneFactorBlock {
    PassHeader header;
    float a;
};
static_assert(sizeof(OneFactorBlock) == 32);

struct TwoFactorBlock {
    PassHeader header;
    float a, b;
};
static_assert(sizeof(TwoFactorBlock) == 36);

struct FourFactorBlock {
    PassHeader header;
    float a, b, c, d;
};
static_assert(sizeof(FourFactorBlock) == 44);

// The flag is a 32-bit integer because a bool has no matching size on the kernel side: 28 + 8 + 4
// = 40.
struct TwoFactorFlagBlock {
    PassHeader header;
    float a, b;
    std::int32_t flag;
};
static_assert(sizeof(TwoFactorFlagBlock) == 40);

struct ThreeFactorBlock {
    PassHeader header;
    float a, b, c;
};
static_assert(sizeof(ThreeFactorBlock) == 40);

// Holds two triples, the first for a and the second for b, in the order powerPair writes them.
struct PowerPairBlock {
    PassHeader header;
    float fields[6];
};
static_assert(sizeof(PowerPairBlock) == 52);

struct ColourAmountBlock {
    PassHeader header;
    float red, green, blue, alpha;
    float keep, cellsX, cellsY;
};
static_assert(sizeof(ColourAmountBlock) == 56);

FourFactorBlock colourBlock(std::uint32_t packedColour) {
    const Vec4f c = packedColourToVec4(packedColour, kOne);
    return {{}, c.x, c.y, c.z, c.w};
}

// Each triple is m to the -a, kOne, m to the a, so its outer values are reciprocals. For m = 2 and
// a = 3 they are 0.125 and 8, and a = 0 makes both 1. Taking the absolute value keeps m from
// falling below kOne whatever the sign of kPowerBase.
PowerPairBlock powerPair(float a, float b) {
    const float m = std::fabs(kPowerBase) + kOne;
    return {{}, {std::pow(m, -a), kOne, std::pow(m, a), std::pow(m, -b), kOne, std::pow(m, b)}};
}

// A handle without a texture yields the default region, so resizePass can use the result without a
// null check.
OutputRegion sizeOf(const TextureHandle& handle) {
    static const OutputRegion kDefaultTexture{}; // the size of a texture record never laid out
    return handle.texture() ? handle.texture()->region : kDefaultTexture;
}

} // namespace

void fillColourPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                    std::uint32_t packedColour) {
    // The second template argument is the number of input textures. It is 0 here, so the list
    // below holds the output alone.
    PassArguments<FourFactorBlock, 0> args(colourBlock(packedColour));
    args.setTextures({&output});
    args.execute(context, kFillColourEntry, region);
}

void headerOnlyPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                    const OutputRegion& region) {
    runOneInputPass(context, kHeaderOnlyEntry, HeaderOnlyBlock{}, source, output, region);
}

void singleFactorPass(PassContext& context, const TextureHandle& source,
                      const TextureHandle& output, const OutputRegion& region, float a) {
    runOneInputPass(context, kSingleFactorEntry, OneFactorBlock{{}, a}, source, output, region);
}

void threeFactorPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                     const OutputRegion& region, float a, float b, float c) {
    // This kernel is given four factors, the last fixed at kOne, so the block is 44 bytes and not
    // the 40 of ThreeFactorBlock.
    runOneInputPass(context, kThreeFactorEntry, FourFactorBlock{{}, a, b, c, kOne}, source, output,
                    region);
}

void fourFactorPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                    const OutputRegion& region, float a, float b, float c, float d) {
    runOneInputPass(context, kFourFactorEntry, FourFactorBlock{{}, a, b, c, d}, source, output,
                    region);
}

void twoFactorFlagPass(PassContext& context, const TextureHandle& source,
                       const TextureHandle& output, const OutputRegion& region, float a, float b,
                       bool flag) {
    runOneInputPass(context, kTwoFactorFlagEntry, TwoFactorFlagBlock{{}, a, b, flag ? 1 : 0},
                    source, output, region);
}

void twoIntegerPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                    const OutputRegion& region, std::int32_t a, std::int32_t b) {
    // The integers travel as floats, which are exact only up to 16777216 in magnitude.
    runOneInputPass(context, kTwoIntegerEntry, TwoFactorBlock{{}, float(a), float(b)}, source,
                    output, region);
}

void rangeWindowPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                     const OutputRegion& region, float centre, float width) {
    // Each end is clamped on its own, so a window that crosses a limit is cut short and not
    // shifted. If kB were 0.5 and kOne 1, centre 0.9 and width 0.4 would give 0.7 and 1.1, the
    // latter cut to 1. A negative width would swap the ends.
    runOneInputPass(context, kRangeWindowEntry,
                    TwoFactorBlock{{},
                                   clampf(centre - width * kB, 0.0f, kOne),
                                   clampf(centre + width * kB, 0.0f, kOne)},
                    source, output, region);
}

void resizePass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                const OutputRegion& region) {
    // The factors come from the textures' own sizes; region only sets the area the launch covers.
    const OutputRegion from = sizeOf(source), to = sizeOf(output);
    runOneInputPass(
        context, kResizeEntry,
        FourFactorBlock{
            {}, float(from.width), float(from.height), float(to.width), float(to.height)},
        source, output, region);
}

void powerPairPass(PassContext& context, const TextureHandle& source, const TextureHandle& output,
                   const OutputRegion& region, float a, float b) {
    runOneInputPass(context, kPowerPairEntry, powerPair(a, b), source, output, region);
}

void twoInputPowerPairPass(PassContext& context, const TextureHandle& inputA,
                           const TextureHandle& inputB, const TextureHandle& output,
                           const OutputRegion& region, float a, float b) {
    PassArguments<PowerPairBlock, 2> args(powerPair(a, b));
    args.setTextures({&inputA, &inputB, &output});
    args.execute(context, kTwoInputPowerPairEntry, region);
}

void directionalOffsetPass(PassContext& context, const TextureHandle& source,
                           const TextureHandle& output, const OutputRegion& region,
                           float aspectFactor, float angle, float distance, float amount) {
    // The height must not be zero, nor may the resulting aspect, which is a divisor below.
    const float aspect = float(region.width) / float(region.height) * aspectFactor;
    const float theta = angle * kAngleScale;
    const float r = distance * kEdge;
    // An angle of 0 moves along y only, and a quarter turn along x only. Dividing x by the aspect
    // makes the distance equal on screen in both directions: with aspect 2 and r = 0.1, a quarter
    // turn gives (0.05, 0). The kernel receives kOne - amount, not amount.
    runOneInputPass(
        context, kDirectionalOffsetEntry,
        ThreeFactorBlock{{}, kOne - amount, std::sin(theta) * r / aspect, std::cos(theta) * r},
        source, output, region);
}

void colourAmountPass(PassContext& context, const TextureHandle& source,
                      const TextureHandle& output, const OutputRegion& region, float header,
                      float amount, std::uint32_t packedColour) {
    const Vec4f c = packedColourToVec4(packedColour, kOne);
    const float w = float(region.width), h = float(region.height);
    // The header argument is a single float handed on with the launch, separate from the block's
    // own header. In the last two fields the region size divides and then multiplies, so they
    // equal kOne / kSizeX and kOne / kSizeY up to rounding; a zero width or height would make them
    // NaN.
    runOneInputPass(context, kColourAmountEntry,
                    ColourAmountBlock{{},
                                      c.x,
                                      c.y,
                                      c.z,
                                      c.w,
                                      kOne - amount,
                                      kOne / ((kSizeX / w) * w),
                                      kOne / ((kSizeY / h) * h)},
                    source, output, region, header);
}

void twoInputTexelPass(PassContext& context, const TextureHandle& inputA,
                       const TextureHandle& inputB, const TextureHandle& output,
                       const OutputRegion& region, float header, float v) {
    // The last two factors are the size of one pixel of the region in normalised coordinates,
    // assuming kOne is 1: a width of 1920 gives about 0.00052. Width and height must not be zero.
    PassArguments<ThreeFactorBlock, 2> args(
        {{}, v * kWeight4, kOne / float(region.width), kOne / float(region.height)});
    args.setTextures({&inputA, &inputB, &output});
    args.execute(context, kTwoInputTexelEntry, region, header);
}

void fourInputMixPass(PassContext& context, const TextureHandle& input1,
                      const TextureHandle& input2, const TextureHandle& input3,
                      const TextureHandle& input4, const TextureHandle& output,
                      const OutputRegion& region, float a, float b, float c, float d) {
    // The four factors are passed on as given; nothing here makes them add up to one. Inputs keep
    // their parameter order, so swapping two textures means swapping their factors too.
    PassArguments<FourFactorBlock, 4> args({{}, a, b, c, d});
    args.setTextures({&input1, &input2, &input3, &input4, &output});
    args.execute(context, kFourInputMixEntry, region);
}

} // namespace me
