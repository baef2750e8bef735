/*
 * Runs the blur kernels on a PoCL device and judges the pixels read back. Both tests upload a
 * known image, run the pass or sequence, make sure no error is pending and then read the output
 * texture. One relies on properties that a blur must keep, the other on an exact copy.
 */
#include "gpu/passes/blur/blur_passes.h"
#include "gpu/passes/blur/two_axis_blur.h"
#include "gpu/passes/core/texture_handle.h"
#include "pocl_pass_fixture.h"
#include "runtime/errors/error_context.h"

#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

// A one-pixel vertical line blurred across keeps every row's sum and spreads alike to both
// sides, in every variant of both passes.
TEST(BlurPocl, AVerticalLineBlurredAcrossKeepsRowSumsAndSymmetry) {
    ME_REQUIRE_POCL_CONTEXT(context);
    // Column 20 is the middle of 41, with 20 columns on either side for the mirrored comparison.
    constexpr int w = 41, h = 3, line = 20;
    const OutputRegion region{0, 0, w, h};
    std::vector<float> pixels(4 * w * h, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 4; ++c)
            pixels[4 * (line + w * y) + c] = 1;
    TextureHandle input, output;
    ASSERT_TRUE(input.create(context, "in", region, 1, 0, 0));
    ASSERT_TRUE(output.create(context, "out", region, 1, 0, 0));
    ASSERT_TRUE(test::fillTexture(input, pixels));
    for (const auto pass : {directionalBlurPass, axisBlurPass})
        for (std::int32_t type = 0; type < 5; ++type) {
            SCOPED_TRACE(type);
            // Angle 270 is the horizontal direction, so rows do not mix and each can be summed
            // alone.
            pass(context, type, input, output, region, 1, 0, 270, 0.9f, 0);
            ASSERT_TRUE(currentErrorContext().isClear());
            const std::vector<float> out = test::readTextureFloats(context, output);
            for (int y = 0; y < h; ++y) {
                double sum = 0;
                for (int x = 0; x < w; ++x)
                    sum += out[std::size_t(4 * (x + w * y))];
                // Each row starts with a single 1 in this channel, so weights that add up to one
                // leave a sum of 1.
                EXPECT_NEAR(sum, 1.0, 1e-5) << y;
                for (int d = 1; d <= 10; ++d)
                    EXPECT_NEAR(out[std::size_t(4 * (line - d + w * y))],
                                out[std::size_t(4 * (line + d + w * y))], 1e-6)
                        << d;
            }
            // A plain copy would also keep the sums and the symmetry; a centre below 1 rules that
            // out.
            EXPECT_LT(out[std::size_t(4 * line)], 1.0f) << "it spread";
        }
}

TEST(BlurPocl, AnEconomicalBlurWithoutRadiiCopiesTheSource) {
    ME_REQUIRE_POCL_CONTEXT(context);
    constexpr int w = 13, h = 7;
    const OutputRegion region{0, 0, w, h};
    std::vector<float> pixels(4 * w * h);
    // 37 and 101 share no factor, so 101 successive values all differ: 0, 0.37, 0.74, 0.10 and so
    // on. A shifted pixel or swapped channel would show.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float((i * 37) % 101) / 100;
    TextureHandle source, scratch, destination;
    ASSERT_TRUE(source.create(context, "S", region, 0, 0, 0));
    ASSERT_TRUE(scratch.create(context, "T", region, 0, 0, 0));
    ASSERT_TRUE(destination.create(context, "D", region, 0, 0, 0));
    ASSERT_TRUE(test::fillTexture(source, pixels));
    twoAxisBlur({context, 0, source, scratch, destination, region, 1}, 0, 0, true);
    ASSERT_TRUE(currentErrorContext().isClear());
    // Three launches, S to D, D to T and T to D, and after them the floats must still be exactly
    // equal.
    EXPECT_EQ(context.passCounter, 3);
    EXPECT_EQ(test::readTextureFloats(context, destination), pixels);
}

} // namespace
} // namespace me
