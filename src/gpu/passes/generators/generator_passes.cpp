/*
 * Draws gradient and shape patterns by packing each pass's parameters into a block and launching
 * one shader-table entry over the region. The ramp passes go through runJittered, which also
 * uploads and binds a table of sample offsets. Stripes, lines, superellipses, rings and rays go
 * through runPlain, which sends the pattern's value beside the block. The premultiply pass instead
 * reads an input texture. Blocks are filled by position, so field order, initialiser order and the
 * shader's reading must agree.
 */
#include "gpu/passes/generators/generator_passes.h"

#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/generators/jitter_table.h"
#include "gpu/passes/image/pass_arguments.h"
#include "runtime/values/vector_math.h"

#include <algorithm>
#include <cmath>

namespace me {
namespace {

enum Entry : int {
    kLinearRamp = 77,
    kBoxRamp = 78,
    kEllipseRamp = 79,
    kStarRamp = 80,
    kCircleRamp = 81,
    kConicRamp = 82,
    kSpiralRamp = 83,
    kStripeWave = 84,
    kSoftLine = 85,
    kSuperellipse = 86,
    kRing = 87,
    kRays = 88,
    kPremultiply = 89,
};

using Pair = std::array<float, 2>;

struct LinearRampBlock {
    PassHeader header;
    Pair c, fit;
    float lo, hi, sinA, cosA, size, count;
    std::int32_t flag1, flag2, jitters;
    Pair jitterScale;
};
// The fifteen four-byte fields take 60 bytes, which leaves 28 for the header. The assertion
// catches an added, removed or resized field, but not two fields of equal size that swap places.
static_assert(sizeof(LinearRampBlock) == 88);

struct BoxBlock {
    PassHeader header;
    float sinA, cosA;
    Pair fit;
    float size;
    Pair c;
    float count;
    std::int32_t flag1, flag2;
    float extent;
    std::int32_t jitters;
};
static_assert(sizeof(BoxBlock) == 76);

struct StarBlock {
    PassHeader header;
    float aspect, sinA, cosA, size;
    Pair c;
    float count;
    std::int32_t flag1, flag2;
    // Embedded whole, so its nine floats are part of this layout: changing StarShape in the header
    // changes what the shader reads.
    StarShape shape;
    std::int32_t jitters;
};
static_assert(sizeof(StarBlock) == 104);

struct CircleBlock {
    PassHeader header;
    float aspect, size;
    Pair c;
    float count;
    std::int32_t flag1, flag2;
    float far;
    std::int32_t jitters;
};
static_assert(sizeof(CircleBlock) == 64);

struct ConicBlock {
    PassHeader header;
    float aspect, phase;
    Pair c;
    float count;
    std::int32_t flag1, flag2, jitters;
};
static_assert(sizeof(ConicBlock) == 60);

struct SpiralBlock {
    PassHeader header;
    float aspect, phase, size;
    Pair c;
    float count;
    std::int32_t flag1, flag2, jitters;
};
static_assert(sizeof(SpiralBlock) == 64);

// The first fields of every plain generator's block.
struct PlainFields {
    float aspect, sinA, cosA;
    Pair centre;
};

struct StripeBlock {
    PassHeader header;
    PlainFields plain;
    float flag, u;
};
static_assert(sizeof(StripeBlock) == 56);

struct SoftLineBlock {
    PassHeader header;
    PlainFields plain;
    float width, flag, u, softness;
};
static_assert(sizeof(SoftLineBlock) == 64);

struct SuperellipseBlock {
    PassHeader header;
    PlainFields plain;
    float size, flag, u1, u2, u3, u4, u5, u6;
};
static_assert(sizeof(SuperellipseBlock) == 80);

struct RingBlock {
    PassHeader header;
    PlainFields plain;
    float size, flag, u;
};
static_assert(sizeof(RingBlock) == 60);

// Two traits set this block apart from the other plain ones: flag is an integer rather than a
// float, and u2 comes before u1. Both matter to the positional initialiser in raysPass.
struct RaysBlock {
    PassHeader header;
    PlainFields plain;
    float size;
    std::int32_t flag;
    float u2, u1, reach, step;
    std::int32_t k;
};
static_assert(sizeof(RaysBlock) == 76);

struct PremultiplyBlock {
    PassHeader header;
    std::int32_t flag;
};
static_assert(sizeof(PremultiplyBlock) == 32);

// Width over height as displayed, so 1920 by 1080 with a pixel aspect of 1 gives about 1.78. The
// casts come before the division, which would otherwise drop the fraction, and the region's height
// must not be zero.
float aspectOf(const OutputRegion& region, float pixelAspect) {
    return float(region.width) / float(region.height) * pixelAspect;
}

Pair relativeCentre(const Pair& centre) {
    return {centre[0] - kB, centre[1] - kB};
}

float countOf(std::int32_t n) {
    return float(std::max(n, 0));
}

float sizeOf(float size) {
    return std::max(size, kSizeFloor);
}

// Twice the distance from the centre to the farthest corner, x scaled by the aspect.
float farExtent(float aspect, const Pair& centre) {
    return 2 * scaledRadialDistance(aspect, {centre[0], centre[1]});
}

// Uploads the pass's jitter table, binds it and runs the entry; the block's J is set first.
template <typename Block>
void runJittered(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                 const JitteredPattern& pattern, int entry, Block block) {
    OwnedMemoryRef table;
    // The count stored is the one the upload returns, after its cap, so it matches the table's
    // length rather than the count asked for. It must be set before PassArguments copies the
    // block.
    block.jitters = uploadJitterTable(context, table, region, pattern.jitter, pattern.jitterCount);
    PassArguments<Block, 0, 1, 1> args(block);
    args.setTextures({&output});
    args.setBuffer(0, table);
    args.execute(context, entry, region);
    // The release comes only after the launch, because args holds a view of this memory rather
    // than a copy.
    table.release();
}

template <typename Block>
void runPlain(PassContext& context, const TextureHandle& output, const OutputRegion& region,
              int entry, const Block& block, float value) {
    PassArguments<Block, 0> args(block);
    args.setTextures({&output});
    args.execute(context, entry, region, value);
}

PlainFields plainFields(const OutputRegion& region, float pixelAspect,
                        const PlainPattern& pattern) {
    return {aspectOf(region, pixelAspect), std::sin(pattern.angle), std::cos(pattern.angle),
            pattern.centre};
}

float flagOf(bool flag) {
    return flag ? 1.0f : 0.0f;
}

BoxBlock boxBlock(const OutputRegion& region, float pixelAspect, float angle, float size,
                  const JitteredPattern& pattern, bool farther) {
    const float aspect = aspectOf(region, pixelAspect);
    const Vec2f fit = rotatedFitScale(aspect, angle, false);
    const Pair c = relativeCentre(pattern.centre);
    // x is scaled by the aspect so that ex and ey share a unit and can be compared. The absolute
    // value makes equal moves of the centre to the left and right count the same.
    const float ex = (std::fabs(c[0]) + kB) * aspect;
    const float ey = std::fabs(c[1]) + kB;
    // The extent doubles the smaller or larger of the two reaches: with ex 1.6 and ey 0.9 the box
    // ramp gets 1.8 and the ellipse ramp 3.2.
    return {{},
            std::sin(angle),
            std::cos(angle),
            {fit.x, fit.y},
            sizeOf(size),
            c,
            countOf(pattern.count),
            pattern.flag1,
            pattern.flag2,
            2 * (farther ? std::max(ey, ex) : std::min(ey, ex)),
            0};
}

} // namespace

std::array<float, 2> rampRange(const Pair& centre, float sinAngle, float cosAngle,
                               const Pair& fit) {
    // A centre of (0.5, 0.5) makes both brackets 0, so w is 1 and the range is plain 0 to 1. With
    // centre (0.25, 0.5), sine 1, cosine 0 and a fit of 1, w is 0.5 and e is half of kB.
    const float w =
        1 - (1 - 2 * centre[0]) * sinAngle * fit[0] - (1 - 2 * centre[1]) * cosAngle * fit[1];
    const float e = std::fabs(w * kB - kB);
    return {-e, 1 + e};
}

StarShape starShape(float aspect, const Pair& centre, std::int32_t sides, float shapeFactor) {
    const float n = float(std::max(sides, 3));
    const float r = std::clamp(shapeFactor, 0.0f, kShapeLimit);
    StarShape s{};
    s.far = farExtent(aspect, centre);
    s.a = kAngleSpan / n;
    // As r goes from 0 towards 1 the divisor goes from kPad towards n, so b goes from kAngleSpan /
    // kPad towards a. For five sides and r 0.5 the divisor is 1.25 + 0.75 * kPad.
    s.b = kAngleSpan / (r * r * (n - kPad) + kPad);
    s.cosA = std::cos(s.a);
    s.sinA = std::sin(s.a);
    s.cosB = std::max(kCosFloor, std::cos(s.b));
    s.sinB = std::sin(s.b);
    s.scale = s.cosA * s.far / s.cosB;
    // The distance from the centre to the nearest point of the star's edge.
    const float qx = -s.far * s.cosA, qy = -s.far * s.sinA;
    // Walks from q along the direction (cosB, sinB): the negated dot product is the step that
    // comes closest to the origin, and the clamp keeps it on the segment. At the upper limit py is
    // -far * sinA + far * sinA, or 0, so the segment ends on the x axis.
    const float t = std::clamp(-(qx * s.cosB + qy * s.sinB), 0.0f, s.far * s.sinA / s.sinB);
    const float px = qx + t * s.cosB, py = qy + t * s.sinB;
    // The edge is positive when px is negative: px -3 and py -4 give 5, while px 3 with the same
    // py gives -5. A px of exactly 0 gives 0 whatever py is.
    const float sign = px > 0 ? 1.0f : px < 0 ? -1.0f : 0.0f;
    s.edge = -std::hypot(px, py) * sign;
    return s;
}

// The two branches meet at 1 when s is 0. An s of -0.25 gives 0.75 and 0.5 gives 2; as s nears or
// passes 1, the floor under the divisor caps the result at 1 / kSizeFloor.
float softnessTerm(float s) {
    return s < 0 ? s + 1 : 1 / std::max(1 - s, kSizeFloor);
}

float stepTerm(float q) {
    // Values of q within the same step give the same result, because floor drops the rest before
    // the unit is applied. fmod keeps the sign of its first argument, so a negative q does not
    // wrap round to a positive term.
    return std::fmod(std::floor(q * kStepScale) * kStepUnit, kStepModulus);
}

void linearRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                    float pixelAspect, float angle, float size, const JitteredPattern& pattern) {
    const float aspect = aspectOf(region, pixelAspect);
    const Vec2f fit = rotatedFitScale(aspect, angle, false);
    const float sinA = std::sin(angle), cosA = std::cos(angle);
    // With repeats the ramp runs over plain 0 to 1; only a single ramp, with a count of 0 or less,
    // takes the range widened for an off-centre pattern.
    const Pair range = pattern.count > 0 ? Pair{0.0f, 1.0f}
                                         : rampRange(pattern.centre, sinA, cosA, {fit.x, fit.y});
    // The same test as in uploadJitterTable, so the scale leaves 1 only when a table of drawn
    // offsets is bound; change both together.
    const bool jittered = pattern.jitter && pattern.jitterCount >= 1;
    const float w = float(region.width), h = float(region.height);
    const Pair scale = jittered ? Pair{(w + kPad) / w, (h + kPad) / h} : Pair{1.0f, 1.0f};
    runJittered(context, output, region, pattern, kLinearRamp,
                LinearRampBlock{{},
                                relativeCentre(pattern.centre),
                                {fit.x, fit.y},
                                range[0],
                                range[1],
                                sinA,
                                cosA,
                                sizeOf(size),
                                countOf(pattern.count),
                                pattern.flag1,
                                pattern.flag2,
                                0,
                                scale});
}

void boxRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                 float pixelAspect, float angle, float size, const JitteredPattern& pattern) {
    runJittered(context, output, region, pattern, kBoxRamp,
                boxBlock(region, pixelAspect, angle, size, pattern, false));
}

void ellipseRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                     float pixelAspect, float angle, float size, const JitteredPattern& pattern) {
    runJittered(context, output, region, pattern, kEllipseRamp,
                boxBlock(region, pixelAspect, angle, size, pattern, true));
}

void starRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                  float pixelAspect, float angle, float size, const JitteredPattern& pattern,
                  std::int32_t sides, float shapeFactor) {
    const float aspect = aspectOf(region, pixelAspect);
    runJittered(context, output, region, pattern, kStarRamp,
                StarBlock{{},
                          aspect,
                          std::sin(angle),
                          std::cos(angle),
                          sizeOf(size),
                          relativeCentre(pattern.centre),
                          countOf(pattern.count),
                          pattern.flag1,
                          pattern.flag2,
                          starShape(aspect, pattern.centre, sides, shapeFactor),
                          0});
}

void circleRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                    float pixelAspect, float size, const JitteredPattern& pattern) {
    const float aspect = aspectOf(region, pixelAspect);
    runJittered(context, output, region, pattern, kCircleRamp,
                CircleBlock{{},
                            aspect,
                            sizeOf(size),
                            relativeCentre(pattern.centre),
                            countOf(pattern.count),
                            pattern.flag1,
                            pattern.flag2,
                            farExtent(aspect, pattern.centre),
                            0});
}

void conicRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                   float pixelAspect, float a, const JitteredPattern& pattern) {
    // a is divided by kValueDivisor and moved by kB, so an a of 0 starts at phase kB. The spiral
    // ramp derives its phase in the same way.
    runJittered(context, output, region, pattern, kConicRamp,
                ConicBlock{{},
                           aspectOf(region, pixelAspect),
                           a / kValueDivisor + kB,
                           relativeCentre(pattern.centre),
                           countOf(pattern.count),
                           pattern.flag1,
                           pattern.flag2,
                           0});
}

void spiralRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                    float pixelAspect, float a, float size, const JitteredPattern& pattern) {
    runJittered(context, output, region, pattern, kSpiralRamp,
                SpiralBlock{{},
                            aspectOf(region, pixelAspect),
                            a / kValueDivisor + kB,
                            sizeOf(size),
                            relativeCentre(pattern.centre),
                            countOf(pattern.count),
                            pattern.flag1,
                            pattern.flag2,
                            0});
}

void stripeWavePass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                    float pixelAspect, const PlainPattern& pattern, bool flag, float u) {
    runPlain(context, output, region, kStripeWave,
             StripeBlock{{}, plainFields(region, pixelAspect, pattern), flagOf(flag), u},
             pattern.value);
}

void softLinePass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                  float pixelAspect, const PlainPattern& pattern, float size, bool flag, float u,
                  float s) {
    // The floor is applied after the multiplication by kD, so it bounds the final width, not the
    // size given.
    runPlain(context, output, region, kSoftLine,
             SoftLineBlock{{},
                           plainFields(region, pixelAspect, pattern),
                           std::max(size * kD, kSizeFloor),
                           flagOf(flag),
                           u,
                           softnessTerm(s)},
             pattern.value);
}

void superellipsePass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                      float pixelAspect, const PlainPattern& pattern, float size, bool flag,
                      float u1, float u2, float u3, float u4, float u5, float u6) {
    // Only size is floored. u1 to u6 go through as given, and since the edge width is u4 / u6, u6
    // must not be 0.
    runPlain(context, output, region, kSuperellipse,
             SuperellipseBlock{{},
                               plainFields(region, pixelAspect, pattern),
                               sizeOf(size),
                               flagOf(flag),
                               u1,
                               u2,
                               u3,
                               u4,
                               u5,
                               u6},
             pattern.value);
}

void superellipsePresetPass(PassContext& context, const TextureHandle& output,
                            const OutputRegion& region, float pixelAspect,
                            const PlainPattern& pattern, float size, bool flag, float u1,
                            float u2) {
    // Fills u3 to u6 in order: edge 1, then kPad, kPreset86 and kD, so the exponent sits between
    // the two terms of the edge width.
    superellipsePass(context, output, region, pixelAspect, pattern, size, flag, u1, u2, 1.0f, kPad,
                     kPreset86, kD);
}

void ringPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
              float pixelAspect, const PlainPattern& pattern, float size, bool flag, float u) {
    runPlain(
        context, output, region, kRing,
        RingBlock{{}, plainFields(region, pixelAspect, pattern), sizeOf(size), flagOf(flag), u},
        pattern.value);
}

void raysPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
              float pixelAspect, const PlainPattern& pattern, float size, bool flag, float q,
              float u1, float u2, std::int32_t k) {
    // u2 is written before u1 to match RaysBlock; swapping them would still compile, as both are
    // floats. k goes through without a lower bound.
    runPlain(context, output, region, kRays,
             RaysBlock{{},
                       plainFields(region, pixelAspect, pattern),
                       sizeOf(size),
                       flag ? 1 : 0,
                       u2,
                       u1,
                       kConst88,
                       stepTerm(q),
                       k},
             pattern.value);
}

void premultiplyPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                     const OutputRegion& region, bool premultiply) {
    // The launch happens for either value of premultiply, so false still runs the pass into the
    // output, with the flag at 0.
    PassArguments<PremultiplyBlock, 1> args({{}, premultiply ? 1 : 0});
    args.setTextures({&input, &output});
    args.execute(context, kPremultiply, region);
}

} // namespace me
