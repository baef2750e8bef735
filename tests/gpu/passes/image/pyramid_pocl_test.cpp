// The pyramid and the scale blur on PoCL against the kernels' references composed as the
// operations compose their passes.
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/image/pyramid.h"
#include "kernel_runner.h"
#include "pocl_pass_fixture.h"
#include "runtime/values/vector_math.h"
#include "texel_reference.h"

#include <cstring>
#include <gtest/gtest.h>

namespace me::test {
namespace {

TEST(PyramidOnPocl, MatchesTheComposedReferenceInEveryBand) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const Picture source = asymmetricPattern(48, 40);
    const OutputRegion region{0, 0, 48, 40};
    // The reference halves 48 x 40 to 24 x 20, 12 x 10 and 6 x 5. The next half, 3 x 2, is under
    // four texels a side, so a deeper level is a same-size copy. Smaller scales ask for more
    // levels or other blend weights.
    for (const float scale : {0.75f, 0.3f, 0.2f, 0.1f}) {
        SCOPED_TRACE(scale);
        TextureHandle in = uploaded(context, source, 0, 0);
        // The destination starts as zeros, so a pass that wrote nothing would fail the comparison.
        TextureHandle destination = uploaded(context, Picture(48, 40), 0, 0);
        // With factor 1.25 the reference's four taps lie 0.625 of a texel from the centre across
        // and 0.5 down, so a factor left out or put on the wrong axis shows.
        pyramidPass(context, in, destination, region, 1.25f, scale, 2, 2);
        ASSERT_TRUE(currentErrorContext().isClear());
        expectRegion(downloaded(context, destination), referencePyramid(source, scale, 1.25f),
                     region, 1e-5f, 0);
    }
}

TEST(PyramidOnPocl, RunsOnHalfTexturesWithinTheirPrecision) {
    ME_REQUIRE_POCL_CONTEXT(context, 1);
    const Picture source = asymmetricPattern(48, 40); // sixteenths: exact as halves
    std::vector<std::uint16_t> halves;
    for (const Texel& t : source.texels)
        for (const float c : t)
            halves.push_back(floatToHalf(c));
    const OutputRegion region{0, 0, 48, 40};
    TextureHandle in, destination;
    ASSERT_TRUE(in.create(context, "in", region, 0, 0, 0));
    ASSERT_TRUE(destination.create(context, "out", region, 0, 0, 0));
    // A row is 48 texels of four two-byte channels, hence 48 * 8 bytes.
    ASSERT_TRUE(fillTexture(in, halves.data(), 48 * 8));
    pyramidPass(context, in, destination, region, 1.0f, 0.3f, 2, 2);
    ASSERT_TRUE(currentErrorContext().isClear());
    const std::vector<unsigned char> bytes = readTextureBytes(context, destination);
    ASSERT_EQ(bytes.size(), halves.size() * 2);
    Picture out(48, 40);
    for (std::size_t i = 0; i < halves.size(); ++i) {
        // Value i belongs to texel i / 4, channel i % 4: value 6 is channel 2 of texel 1.
        std::uint16_t h = 0;
        std::memcpy(&h, bytes.data() + 2 * i, 2);
        out.texels[i / 4][i % 4] = halfToFloat(h);
    }
    // Every level is stored as halves: a few rounding steps of 2^-11 each.
    expectRegion(out, referencePyramid(source, 0.3f, 1.0f), region, 4e-3f, 0);
}

// The blur works in place: one handle is both source and result, so the reference chains pyramid,
// copy and radius from the untouched host picture.
TEST(ScaleBlurOnPocl, BlursThePyramidsResultAboutTheCentre) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const Picture source = asymmetricPattern(48, 40);
    const OutputRegion region{0, 0, 48, 40};
    TextureHandle texture = uploaded(context, source, 0, 0);
    scaleBlurIfEnabled(context, texture, region, 1.0f, {true, 0.5f});
    ASSERT_TRUE(currentErrorContext().isClear());
    // The pyramid's result reaches a linear, border-addressed texture by a same-size copy.
    const Picture softened =
        referenceTexelCopy(referencePyramid(source, 0.5f, 1.0f), {0, 3}, 48, 40);
    expectRegion(downloaded(context, texture),
                 referenceRadius(softened, {1, 3}, 48, 40, 0.5f, kB, kB), region, 1e-5f, 0);
}

} // namespace
} // namespace me::test
