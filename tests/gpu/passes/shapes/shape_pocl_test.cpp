// The shape and point-centred passes on PoCL against the references of docs/kernels.md (the
// shape of shapeAndBlurPass before its follow-up blur).
#include "../image/pass_pictures.h"
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/shapes/point_centred_pass.h"
#include "gpu/passes/shapes/shape_passes.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace me::test {
namespace {

// The unequal sides would expose swapped axes.
constexpr int kW = 13, kH = 7;
constexpr OutputRegion kRegion{0, 0, kW, kH};
constexpr float kAspect = float(kW) / float(kH);

// The kernels' shape arithmetic, in the same order.
Vec2f shapeFrame(float u, float v, float aspect, float angle, float x0, float y0) {
    // The offset is turned back by the angle, so the box can be tested as if upright. Scaling x by
    // the aspect first puts both axes in picture heights; turning before scaling would skew the
    // box.
    const float s = std::sin(angle), c = std::cos(angle);
    const float dx = (u - x0) * aspect, dy = v - y0;
    return {dx * c + dy * s, dy * c - dx * s};
}

// Signed distance from q to a box with half-sizes w and h: negative inside, zero on the edge,
// positive outside. With w 0.3, h 0.2 and radius 0.1, the point (0.3, 0) gives ex 0.1 and ey -0.1,
// so the result is 0 + 0.1 - 0.1 = 0.
float roundedBox(Vec2f q, float w, float h, const float k[4]) {
    // An inset can push a half-size below zero, and std::clamp below needs an upper bound no
    // smaller than its lower one.
    w = std::max(w, 0.0f);
    h = std::max(h, 0.0f);
    // The quadrant of q picks the radius, in the order (+x -y), (+x +y), (-x -y), (-x +y); a zero
    // coordinate counts as negative. The cap keeps a corner from exceeding the smaller half-size.
    const float r = std::clamp(q.x > 0 ? (q.y > 0 ? k[1] : k[0]) : (q.y > 0 ? k[3] : k[2]), 0.0f,
                               std::min(w, h));
    const float ex = std::fabs(q.x) - w + r, ey = std::fabs(q.y) - h + r;
    const float ox = std::max(ex, 0.0f), oy = std::max(ey, 0.0f);
    // The first term counts only when both excesses are negative, the second only when one is
    // positive, so they never add up.
    return std::min(std::max(ex, ey), 0.0f) + std::sqrt(ox * ox + oy * oy) - r;
}

// Turns a distance into a soft edge: 0.5 on the edge itself, falling from 1 to 0 over a band 1 /
// slope wide. With slope 7, full cover is reached 1/14 inside and none is left 1/14 outside.
float coverage(float d, float slope) {
    return std::clamp(0.5f - d * slope, 0.0f, 1.0f);
}

ShapeRecord testShape(std::uint8_t invert) {
    ShapeRecord s;
    s.position[0] = 0.45f;
    s.position[1] = 0.55f;
    s.size[0] = 0.3f;
    s.size[1] = 0.2f;
    // Four different fractions, including a square corner and a full one, so that a mixed-up
    // corner order changes the picture.
    const float corners[4] = {0.5f, 1.0f, 0.0f, 0.25f};
    std::memcpy(s.corners, corners, sizeof corners);
    s.inset = -0.02f;
    s.angle = 0.4f;
    s.flagA = invert;
    return s;
}

// The coverage of the shape block's shape at pixel (x, y).
float shapeCoverageAt(const ShapeRecord& s, int x, int y, float* distance = nullptr) {
    // Here 0.2 - 0.02 = 0.18, so the corner fractions 0.5, 1, 0 and 0.25 become radii 0.09, 0.18,
    // 0 and 0.045.
    const float scale = std::min(s.inset, 0.0f) + std::min(s.size[0], s.size[1]);
    float k[4];
    for (int i = 0; i < 4; ++i)
        k[i] = s.corners[i] * scale;
    const Vec2f q = shapeFrame(pixelCentre(x, kW), pixelCentre(y, kH), kAspect, s.angle,
                               s.position[0], s.position[1]);
    // The inset moves both half-sizes, giving 0.28 by 0.18; the corner of radius 0.18 therefore
    // just fits the shorter one.
    const float d = roundedBox(q, s.size[0] + s.inset, s.size[1] + s.inset, k);
    if (distance)
        *distance = d;
    // Distances are in picture heights, so a slope of kH makes the soft edge one pixel row wide.
    // Inversion comes afterwards and leaves the reported distance untouched.
    const float inside = coverage(d, float(kH));
    return s.flagA ? 1 - inside : inside;
}

// Two source pictures on the host with their textures. The second is the channel-by-channel
// complement of the first, so a pass that mixes them in the wrong direction gives a different
// result.
struct Scene {
    explicit Scene(PassContext& context)
        : first(asymmetricPattern(kW, kH)), second(asymmetricPattern(kW, kH)) {
        // The complement has to be complete before the second picture is uploaded below.
        for (Texel& t : second.texels)
            for (float& c : t)
                c = 1 - c;
        a = uploadedPicture(context, first);
        b = uploadedPicture(context, second);
    }
    Picture first, second;
    TextureHandle a, b;
};

TEST(ShapePassesOnPocl, DrawTheRoundedRotatedBox) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const Scene scene(context);
    for (const std::uint8_t invert : {0, 1}) {
        SCOPED_TRACE(int(invert));
        const ShapeRecord shape = testShape(invert);
        {
            SCOPED_TRACE("shapePass");
            const Picture out = runTwice(context, kRegion, [&](TextureHandle& target) {
                shapePass(context, scene.a, target, kRegion, 1, 0.8f, shape, 0.2f);
            });
            expectRegion(out,
                         eachPixel(kW, kH,
                                   [&](int x, int y) {
                                       // Full cover scales the source by 0.8 and no cover by 0.2;
                                       // half cover gives 0.5.
                                       const float c = shapeCoverageAt(shape, x, y);
                                       return scene.first.at(x, y) * (0.2f + (0.8f - 0.2f) * c);
                                   }),
                         kRegion, kFloatTolerance, kSentinelValue);
        }
        {
            SCOPED_TRACE("shapeAndBlurPass");
            ShapeRecord unblurred = shape;
            const Picture out = runTwice(context, kRegion, [&](TextureHandle& target) {
                shapeAndBlurPass(context, scene.a, target, kRegion, 1, unblurred);
            });
            expectRegion(out,
                         eachPixel(kW, kH,
                                   [&](int x, int y) {
                                       // Here the source is scaled by the coverage alone, so it
                                       // fades to zero outside the shape.
                                       return scene.first.at(x, y) * shapeCoverageAt(shape, x, y);
                                   }),
                         kRegion, kFloatTolerance, kSentinelValue);
        }
        {
            SCOPED_TRACE("timedShapePass");
            const float t = 0.3f;
            const Picture out = runTwice(context, kRegion, [&](TextureHandle& target) {
                timedShapePass(context, scene.a, scene.b, target, kRegion, 1, t, 0.2f, 0.6f, shape,
                               3);
            });
            // The sine is taken in double and narrowed to float before the remaining arithmetic;
            // narrowing at another point could round differently.
            const float pulse = (float(std::sin(double(t) * kPulseRate - kPulsePhase)) + kOne) * kB;
            expectRegion(
                out,
                eachPixel(kW, kH,
                          [&](int x, int y) {
                              float d = 0;
                              const float c = shapeCoverageAt(shape, x, y, &d);
                              // The ripple follows the signed distance, not the pixel position, so
                              // its rings run parallel to the shape's edge. The factor 3 matches
                              // the pass's last argument: one full wave per third of a picture
                              // height, with its peak of 1 on the edge.
                              const float ripple =
                                  0.5f + 0.5f * std::cos(2 * std::numbers::pi_v<float> * 3 * d);
                              // Coverage multiplies after the clamp, so where it is zero the
                              // weight is zero whatever the pulse and ripple are.
                              const float w =
                                  c * std::clamp(0.2f + 0.6f * pulse * ripple, 0.0f, 1.0f);
                              return mixTexel(scene.first.at(x, y), scene.second.at(x, y), w);
                          }),
                kRegion, kFloatTolerance, kSentinelValue);
        }
    }
}

TEST(ShapePassesOnPocl, TwoColourShapeLayersShadowOutlinesInsetAndGlow) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const Scene scene(context);
    context.accentColour = {1.0f, 0.0f, 0.0f, 1.0f};  // primary: pure red
    context.derivedColour = {0.0f, 0.0f, 1.0f, 1.0f}; // secondary: pure blue
    // The same 0.7 appears below as g and must change together with it.
    context.twiceMinDownsample = 0.7f;
    ShapeRecord shape = testShape(0);
    shape.inset = -0.06f;
    shape.flagB = 1;
    // The bare variant leaves out only the inset fill; the expected shadow, outlines and glow
    // stay.
    for (const bool bare : {false, true}) {
        SCOPED_TRACE(bare);
        const Picture out = runTwice(context, kRegion, [&](TextureHandle& target) {
            twoColourShapePass(context, scene.a, target, kRegion, bare, 1, shape, 1);
        });
        // g is 0.7 and ty is 1/7, so d, the outline's width, is 0.1 of the picture height.
        const float tx = 1.0f / kW, ty = 1.0f / kH, g = 0.7f, d = g * ty;
        const float a = shape.size[0], b = shape.size[1], e = shape.inset;
        // Unlike shapeCoverageAt, the radii scale with the half-sizes of the box being drawn. The
        // full corner has radius 0.2 on the body, 0.3 on the outline box grown by d, and 0.14 on
        // the inset box.
        const auto box = [&](Vec2f q, float w, float h) {
            float k[4];
            for (int i = 0; i < 4; ++i)
                k[i] = shape.corners[i] * std::min(w, h);
            return roundedBox(q, w, h, k);
        };
        const float slope = kEdge / d;
        const Texel red{0, 0, 1, 1}, blue{1, 0, 0, 1}; // blue first, as the textures hold them
        const Picture expected = eachPixel(kW, kH, [&](int x, int y) {
            const float u = pixelCentre(x, kW), v = pixelCentre(y, kH);
            const Vec2f q = shapeFrame(u, v, kAspect, shape.angle, 0.45f, 0.55f);
            const float body = coverage(box(q, a, b), slope);
            const float outlineDistance = box(q, a + d, b + d);
            const float outline = coverage(outlineDistance, slope);
            const float inset = coverage(box(q, a + e, b + e), slope);
            const float insetOutline = coverage(box(q, a + e + d, b + e + d), slope);
            Texel c = scene.first.at(x, y);
            // The shadow is the outline box evaluated at a shifted sample point, so it appears
            // displaced the opposite way.
            const Vec2f qs =
                shapeFrame(u - g * kB * tx, v + ty * (g * kB), kAspect, shape.angle, 0.45f, 0.55f);
            // The larger texel side is ty, 1/7, so the shadow's slope is 1 / (0.7 / 7) = 10.
            const float shade = coverage(box(qs, a + d, b + d), 1.0f / (std::max(tx, ty) * g));
            // The layers go on from back to front: shadow, outline, inset fill, inset outline,
            // glow. Reordering these mixes changes the result wherever two layers overlap.
            c = mixTexel(c, {0, 0, 0, 1}, shade);
            // Outer coverage minus inner coverage leaves just the ring between the two boxes; the
            // floor at zero keeps the weight from going negative.
            c = mixTexel(c, blue, std::max(outline - body, 0.0f));
            if (!bare)
                c = mixTexel(c, red, inset);
            c = mixTexel(c, blue, std::max(insetOutline - inset, 0.0f));
            // The glow holds full strength up to glowStart from the outline box, then falls
            // linearly to nothing over glowWidth. The factor 1 - outline below keeps it off the
            // shape itself.
            const float glowStart = (d + ty) * kB, glowWidth = g * kD * ty;
            const float fade =
                std::clamp(1 - std::max(outlineDistance - glowStart, 0.0f) / glowWidth, 0.0f, 1.0f);
            return mixTexel(c, red, fade * (1 - outline));
        });
        expectRegion(out, expected, kRegion, kFloatTolerance, kSentinelValue);
    }
}

TEST(PointCentredPassOnPocl, DrawsDotsInTheAccentColourAroundThePoint) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const Scene scene(context);
    context.accentColour = {1.0f, 0.25f, 0.0f, 1.0f}; // red ≠ blue: a swap would show
    // In pixels this is 0.4 x 13 = 5.2 and 0.6 x 7 = 4.2, inside pixel (5, 4), which the last
    // checks read.
    const float point[2] = {0.4f, 0.6f};
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        const Picture out = runTwice(context, kRegion, [&](TextureHandle& target) {
            pointCentredPass(context, scene.a, target, kRegion, flag, 1, point);
        });
        // Equals 1 / kH, since kAspect is kW / kH.
        const float tx = 1.0f / kW, ty = tx * kAspect;
        // Six x, y offsets from the point, in picture fractions. The flag changes only the first
        // one's y. Multiplying a y offset by kAspect makes it span as many pixels as the same
        // factor does in x.
        const float dots[12] = {kP5,         (flag ? kOne : kC) * kP5,
                                kP4,         -(kAspect * kRingFactor),
                                kP3,         kAspect * kRingFactor,
                                kP6,         -(kAspect * kP3),
                                kRingFactor, kAspect * kP3,
                                kP1,         kP2};
        const Picture expected = eachPixel(kW, kH, [&](int x, int y) {
            float cover = 0;
            for (int i = 0; i < 6; ++i) {
                const float dx = (pixelCentre(x, kW) - point[0] - dots[2 * i]) / tx;
                const float dy = (pixelCentre(y, kH) - point[1] - dots[2 * i + 1]) / ty;
                // Dividing by the texel size gave a distance in pixels: a dot is solid to 0.5,
                // half covered at 1 and gone at 1.5. Overlapping dots add up, hence the cap at 1
                // when mixing.
                cover += std::clamp(1.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            }
            return mixTexel(scene.first.at(x, y), {0.0f, 0.25f, 1.0f, 1.0f}, std::min(cover, 1.0f));
        });
        expectRegion(out, expected, kRegion, kFloatTolerance, kSentinelValue);
        // The point's own dot is solid red: blue channel 0, red channel 1.
        EXPECT_NEAR(out.at(5, 4)[2], 1.0f, kFloatTolerance);
        EXPECT_NEAR(out.at(5, 4)[0], 0.0f, kFloatTolerance);
    }
}

} // namespace
} // namespace me::test
