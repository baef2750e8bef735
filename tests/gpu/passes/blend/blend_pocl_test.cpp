// The grading, mixing and overlay passes on PoCL against the references of docs/kernels.md.
#include "../image/pass_pictures.h"
#include "gpu/passes/blend/blend_passes.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>

namespace me::test {
namespace {

constexpr int kW = 13, kH = 7;
constexpr OutputRegion kRegion{0, 0, kW, kH};

// Colours are not premultiplied: the top's alpha alone weighs them, and the bottom's alpha enters
// only the resulting alpha. Top 0.8 at alpha 0.5 over bottom 0.2 at alpha 0.5 gives colour 0.5 and
// alpha 0.75.
Texel over(const Texel& top, const Texel& bottom) {
    const float a = top[3];
    return {bottom[0] + (top[0] - bottom[0]) * a, bottom[1] + (top[1] - bottom[1]) * a,
            bottom[2] + (top[2] - bottom[2]) * a, a + bottom[3] * (1 - a)};
}

// The reference gets the three input texels at the output pixel, plus u for the row whose result
// varies across the width.
struct Row {
    const char* pass;
    std::function<void(PassContext&, TextureHandle (&)[3], TextureHandle&)> run;
    std::function<Texel(const Texel (&)[3], float u)> reference;
};

std::vector<Row> rows() {
    return {
        {"threeScalarPass",
         [](PassContext& c, TextureHandle(&in)[3], TextureHandle& out) {
             threeScalarPass(c, in[0], out, kRegion, 1.5f, -0.1f, 0.4f);
         },
         [](const Texel(&s)[3], float) {
             // Scales around 0.5 and offsets, then pulls each channel towards the plain mean.
             // Source (0.9, 0.5, 0.5) becomes (1, 0.4, 0.4) with mean 0.6, and ends as (0.76,
             // 0.52, 0.52). Nothing is clamped.
             float v[3];
             for (std::size_t k = 0; k < 3; ++k)
                 v[k] = (s[0][k] - 0.5f) * 1.5f + 0.5f - 0.1f;
             const float m = (v[0] + v[1] + v[2]) / 3;
             return Texel{m + (v[0] - m) * 0.4f, m + (v[1] - m) * 0.4f, m + (v[2] - m) * 0.4f,
                          s[0][3]};
         }},
        {"oneScalarPass",
         [](PassContext& c, TextureHandle(&in)[3], TextureHandle& out) {
             oneScalarPass(c, in[0], out, kRegion, 0.3f);
         },
         [](const Texel(&s)[3], float) {
             // Only alpha is scaled; the colours are not multiplied along with it.
             return Texel{s[0][0], s[0][1], s[0][2], s[0][3] * 0.3f};
         }},
        {"scalarFlagPass",
         [](PassContext& c, TextureHandle(&in)[3], TextureHandle& out) {
             scalarFlagPass(c, in[0], out, kRegion, 0.25f, true);
         },
         [](const Texel(&s)[3], float) {
             Texel t = s[0];
             // Moves each channel, alpha included, a quarter of the way to its inverse: 0.2
             // becomes 0.35 and 0.5 stays.
             for (float& v : t)
                 v = v + (1 - v - v) * 0.25f;
             return t;
         }},
        {"pulsedAmountPass",
         [](PassContext& c, TextureHandle(&in)[3], TextureHandle& out) {
             pulsedAmountPass(c, in[0], out, kRegion, 0.1f, 0.3f);
         },
         [](const Texel(&s)[3], float u) {
             // The amplitude is taken from pulsedAmount, so this row checks how it is applied and
             // not its value.
             const float amount = pulsedAmount(0.1f, 0.3f);
             // One full cosine spans the width, with its peak 1 + amount at u = 0.1, the pass's
             // first argument.
             const float m = 1 + amount * std::cos(2 * std::numbers::pi_v<float> * (u - 0.1f));
             return Texel{s[0][0] * m, s[0][1] * m, s[0][2] * m, s[0][3]};
         }},
        {"threeInputPass",
         [](PassContext& c, TextureHandle(&in)[3], TextureHandle& out) {
             // The third input counts only through its alpha, which is the mix weight between the
             // first two.
             threeInputPass(c, in[0], in[1], in[2], out, kRegion);
         },
         [](const Texel(&s)[3], float) { return mixTexel(s[0], s[1], s[2][3]); }},
        {"twoInputPass",
         [](PassContext& c, TextureHandle(&in)[3], TextureHandle& out) {
             // The second input lies on top of the first, so the order of the two handles matters.
             twoInputPass(c, in[0], in[1], out, kRegion, false);
         },
         [](const Texel(&s)[3], float) { return over(s[1], s[0]); }},
    };
}

TEST(BlendPassesOnPocl, MatchTheirReferences) {
    ME_REQUIRE_POCL_CONTEXT(context);
    Picture pictures[3] = {asymmetricPattern(kW, kH), asymmetricPattern(kW, kH),
                           asymmetricPattern(kW, kH)};
    for (int i = 1; i < 3; ++i)
        for (Texel& t : pictures[i].texels)
            for (float& c : t)
                c = std::fmod(c * float(2 * i + 1) + 0.3f, 1.0f);
    TextureHandle in[3];
    // One upload serves all rows, as they share the same sampler settings.
    for (int i = 0; i < 3; ++i)
        in[i] = uploadedPicture(context, pictures[i], 0, 0);
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.pass);
        const Picture out = runTwice(context, kRegion,
                                     [&](TextureHandle& target) { row.run(context, in, target); });
        expectRegion(out,
                     eachPixel(kW, kH,
                               [&](int x, int y) {
                                   // Direct texel reads can replace sampling because inputs and
                                   // region have the same size, so each pixel centre falls on its
                                   // own texel.
                                   const Texel s[3] = {pictures[0].at(x, y), pictures[1].at(x, y),
                                                       pictures[2].at(x, y)};
                                   return row.reference(s, pixelCentre(x, kW));
                               }),
                     kRegion, kFloatTolerance, kSentinelValue);
    }
}

TEST(BlendPassesOnPocl, TwoInputPassWithSkipLeavesTheOutputAlone) {
    ME_REQUIRE_POCL_CONTEXT(context);
    TextureHandle a = uploadedPicture(context, asymmetricPattern(kW, kH));
    TextureHandle out = sentinelOutput(context, kRegion);
    twoInputPass(context, a, a, out, kRegion, true);
    EXPECT_EQ(context.passCounter, 0);
    // An empty region puts the whole output outside it, so with tolerance 0 every texel must still
    // hold the sentinel.
    expectRegion(downloadedPicture(context, out), Picture(0, 0), {0, 0, 0, 0}, 0, kSentinelValue);
}

// A 12 x 9 picture whose top row is marked, over a 20 x 16 frame at {2, 1} from the top.
TEST(BlendPassesOnPocl, OverlayPutsThePicturesTopRowOnTheRectanglesTopRow) {
    ME_REQUIRE_POCL_CONTEXT(context);
    // The rectangle counts rows from the top: 1 down and 9 high in a frame of 16 covers texture
    // rows 6 to 14, and columns 2 to 13.
    const OutputRegion region{0, 0, 20, 16}, rect{2, 1, 12, 9};
    Picture overlay(12, 9, {0, 0, 0, 0}); // row 0 is the picture's top row
    for (int x = 0; x < 12; ++x)
        overlay.at(x, 0) = {1, 1, 1, 1};         // an opaque top row
    // This pixel lands at texture position (2, 6), the only place where the expected result is a
    // true blend.
    overlay.at(0, 8) = {0.2f, 0.4f, 0.6f, 0.5f}; // a half-covering bottom-left pixel
    const Picture frame = asymmetricPattern(20, 16);
    TextureHandle frameTexture = uploadedPicture(context, frame);
    TextureHandle overlayTexture = uploadedPicture(context, overlay);
    const Picture out = runTwice(context, region, [&](TextureHandle& target) {
        overlayPass(context, frameTexture, overlayTexture, target, region, rect);
    });
    // Texture rows count from the bottom: row 1 from the top of 16 is texture row 14.
    const Picture expected = eachPixel(20, 16, [&](int x, int y) {
        // Flips the rows, since the overlay's row 0 is its top: y = 14 gives oy = 0 and y = 6
        // gives oy = 8.
        const int ox = x - 2, oy = 9 - 1 - (y - 6);
        if (ox < 0 || ox >= 12 || oy < 0 || oy >= 9)
            return frame.at(x, y);
        return over(overlay.at(ox, oy), frame.at(x, y));
    });
    expectRegion(out, expected, region, kFloatTolerance, kSentinelValue);
    // The first and last columns of the rectangle, at a fixed row, so the orientation is also
    // checked without the flip formula above.
    for (const int x : {2, 13})
        EXPECT_NEAR(out.at(x, 14)[0], 1.0f, kFloatTolerance) << "the picture's top row";
    // Just outside the rectangle the frame must come through bit for bit, hence no tolerance here.
    EXPECT_EQ(out.at(2, 15), frame.at(2, 15)) << "the frame's top row stays";
    EXPECT_EQ(out.at(1, 14), frame.at(1, 14));
}

} // namespace
} // namespace me::test
