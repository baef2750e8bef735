/*
 * Draws a rotated, rounded box through four kernels that differ in what they do inside and outside
 * it. Three of them share the section built by fillShapeBlock and add their own values around it;
 * the two-colour one lays out its own block with several nested contours. One pass also writes to
 * the caller's record: it launches the mask first, then measures the turned box and blurs the
 * destination by that size.
 */
#include "gpu/passes/shapes/shape_passes.h"

#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/image/pass_arguments.h"
#include "gpu/passes/image/pyramid.h"

#include <cmath>

namespace me {
namespace {

constexpr int kShapeAndBlurEntry = 35;
constexpr int kShapeEntry = 36;
constexpr int kTimedShapeEntry = 37;
constexpr int kTwoColourShapeEntry = 45;

// The shared section follows the 28-byte header directly; 52 bytes more make 80.
struct ShapeAndBlurBlock {
    PassHeader header;
    ShapeBlock shape;
};
static_assert(sizeof(ShapeAndBlurBlock) == 80);

// Here the two values come before the shape, which therefore starts at byte 36.
struct ShapeValuesBlock {
    PassHeader header;
    float valueA, valueB;
    ShapeBlock shape;
};
static_assert(sizeof(ShapeValuesBlock) == 88);

struct TimedShapeBlock {
    PassHeader header;
    float count, valueA, valueB, pulse;
    ShapeBlock shape;
};
static_assert(sizeof(TimedShapeBlock) == 96);

// The four-element contour arrays hold an inner pair followed by an outer pair for half sizes, and
// one radius per corner for corners.
struct TwoColourShapeBlock {
    PassHeader header;
    float aspect, sine, cosine, position[2];
    std::int32_t flag;
    float body[4];
    float bodyCorners[4];
    float outlineCorners[4];
    float inset[4];
    float insetCorners[4];
    float insetOutlineCorners[4];
    std::int32_t count;
    std::int32_t flagB;
    float edge[4];
    float lineWidth;
    float secondary[4];
    float primary[4];
    float zero[3];
    float one;
    float shadowOffset[2];
};
static_assert(sizeof(TwoColourShapeBlock) == 232);

// Turns corner fractions into radii: a fraction of 0.5 with a scale of 0.3 gives 0.15.
void scaledCorners(float out[4], const float corners[4], float scale) {
    for (int i = 0; i < 4; ++i)
        out[i] = corners[i] * scale;
}

// The context's colours (accent: primary, derived: secondary) are red, green, blue, fourth;
// kernels take blue first.
void blueFirst(float out[4], const std::array<float, 4>& colour) {
    out[0] = colour[2];
    out[1] = colour[1];
    out[2] = colour[0];
    out[3] = colour[3];
}

} // namespace

void shapePass(PassContext& context, const TextureHandle& source, const TextureHandle& destination,
               const OutputRegion& region, float aspectFactor, float valueA,
               const ShapeRecord& shape, float valueB) {
    PassArguments<ShapeValuesBlock, 1> args(
        {{}, valueA, valueB, fillShapeBlock(region, aspectFactor, shape)});
    args.setTextures({&source, &destination});
    args.execute(context, kShapeEntry, region);
}

void shapeAndBlurPass(PassContext& context, const TextureHandle& source, TextureHandle& destination,
                      const OutputRegion& region, float aspectFactor, ShapeRecord& shape) {
    {
        PassArguments<ShapeAndBlurBlock, 1> args({{}, fillShapeBlock(region, aspectFactor, shape)});
        args.setTextures({&source, &destination});
        args.execute(context, kShapeAndBlurEntry, region);
    }
    // Without the follow-up the record's extents keep whatever they held before.
    if (!shape.followUp)
        return;
    float corners[4];
    // The extents describe the box without its inset, so the radii come from the plain half sizes.
    scaledCorners(corners, shape.corners, 0.0f + minf(shape.size[0], shape.size[1]));
    // The four values are left, right, bottom and top, relative to the shape's position.
    const auto [r0, r1, r2, r3] = rotatedBoxExtents(shape.size, corners, shape.angle);
    shape.extentH = r3 - r2;
    shape.extentW = (r1 - r0) / shape.xDivisor;
    // The vertical centre is negated before the position is added, while the horizontal one keeps
    // its sign. Only the horizontal values are divided by xDivisor.
    shape.extentY = -(r3 + r2) * kB + shape.position[1];
    shape.extentX = ((r1 + r0) * kB + shape.position[0]) / shape.xDivisor;
    const float m = maxf(shape.extentW, shape.extentH);
    // The blur receives the reciprocal of the larger extent, so a box without extent must skip it.
    if (m > 0) {
        const float pairA[2] = {kB, kB};
        const float pairB[2] = {shape.extentX * kC, shape.extentY * kC};
        // Works on the destination the mask launch has just written, so it has to come after that
        // launch.
        scaleBlur(context, destination, region, aspectFactor, kOne / m, pairA, pairB);
    }
}

void timedShapePass(PassContext& context, const TextureHandle& inputA, const TextureHandle& inputB,
                    const TextureHandle& destination, const OutputRegion& region,
                    float aspectFactor, float t, float valueA, float valueB,
                    const ShapeRecord& shape, std::int32_t count) {
    // Not the same as pulseOf: the phase is not doubled here and the lift is kOne instead of
    // kPulseBias.
    const float pulse = (float(std::sin(double(t) * kPulseRate - kPulsePhase)) + kOne) * kB;
    // The count is converted to float for this kernel, whereas the two-colour block keeps it as an
    // integer.
    PassArguments<TimedShapeBlock, 2> args(
        {{}, float(count), valueA, valueB, pulse, fillShapeBlock(region, aspectFactor, shape)});
    args.setTextures({&inputA, &inputB, &destination});
    args.execute(context, kTimedShapeEntry, region, t);
}

void twoColourShapePass(PassContext& context, const TextureHandle& source,
                        const TextureHandle& destination, const OutputRegion& region, bool flag,
                        float aspectFactor, const ShapeRecord& shape, std::int32_t count) {
    const float w = float(region.width), h = float(region.height);
    const float tx = kOne / w, ty = kOne / h;
    const float g = context.twiceMinDownsample; // the frame's line width
    // The line width g is in pixels; d is the same width as a fraction of the height. With kOne =
    // 1, g = 4 and a height of 1000, d is 0.004. It is a divisor further down, so g must not be
    // zero.
    const float d = g * ty;
    const float a = shape.size[0], b = shape.size[1], e = shape.inset;
    const float* c = shape.corners;

    // Value-initialised because the zero field is not assigned below and relies on it.
    TwoColourShapeBlock block{};
    block.aspect = w / h * aspectFactor;
    block.sine = std::sin(shape.angle);
    block.cosine = std::cos(shape.angle);
    block.position[0] = shape.position[0];
    block.position[1] = shape.position[1];
    block.flag = flag ? 1 : 0;
    // The second pair is the box grown by one line width: half sizes 0.4 and 0.3 with d = 0.01
    // give 0.4, 0.3, 0.41, 0.31.
    const float body[4] = {a, b, a + d, b + d};
    // The inset counts with either sign here, so a positive one enlarges both the box and its
    // radii, unlike in fillShapeBlock.
    const float inset[4] = {a + e, b + e, a + e + d, b + e + d};
    for (int i = 0; i < 4; ++i) {
        block.body[i] = body[i];
        block.inset[i] = inset[i];
    }
    // Each contour scales the fractions by its own smaller half size. With the numbers above, a
    // fraction of 0.5 gives a radius of 0.15 on the body and 0.155 on its outline.
    scaledCorners(block.bodyCorners, c, minf(a, b));
    scaledCorners(block.outlineCorners, c, minf(a + d, b + d));
    scaledCorners(block.insetCorners, c, minf(a + e, b + e));
    scaledCorners(block.insetOutlineCorners, c, minf(a + e + d, b + e + d));
    block.count = count;
    block.flagB = shape.flagB;
    // Takes the larger of the two pixel steps, so the value covers g pixels along either axis.
    block.edge[0] = maxf(tx, ty) * g;
    block.edge[1] = (d + ty) * kB;
    block.edge[2] = kEdge / d;
    block.edge[3] = g * kD * ty;
    block.lineWidth = d;
    blueFirst(block.secondary, context.derivedColour);
    blueFirst(block.primary, context.accentColour);
    block.one = kOne;
    // The same distance in pixels on both axes, which takes a different step for each; the
    // vertical one is negative.
    block.shadowOffset[0] = g * kB * tx;
    block.shadowOffset[1] = -ty * (g * kB);

    PassArguments<TwoColourShapeBlock, 1> args(block);
    args.setTextures({&source, &destination});
    args.execute(context, kTwoColourShapeEntry, region);
}

} // namespace me
