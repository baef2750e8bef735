// The copy, pyramid and scale-blur kernels against the reference of docs/kernels.md.
#include "kernel_runner.h"

#include <gtest/gtest.h>

namespace me::test {
namespace {

// Each output starts out filled with this value, and expectRegion asks for it again outside the
// region, so a kernel that writes past its region fails the test.
constexpr float kSentinel = -7.0f;
// Absolute tolerance for reads through a linear sampler. Cases that read whole texels pass 0
// instead, which makes expectRegion compare with ==.
constexpr float kFiltered = 1e-5f;

// For kernels that need no constants of their own. Execution fills the header, so a
// value-initialised block is enough.
struct HeaderBlock {
    PassHeader header;
};

// The steps follow the header directly. Their order and type are the layout the kernels read, so a
// change here must match the kernel's own block.
struct TexelStepBlock {
    PassHeader header;
    float texelX;
    float texelY;
};

// The kernel scales its reads about pairA + pairB, so neither pair is a centre by itself.
struct RadiusBlock {
    PassHeader header;
    float radius;
    float pairA[2];
    float pairB[2];
};

// A destination two texels wider and taller than the region, holding the sentinel.
TextureHandle sentinelTarget(PassContext& context, const OutputRegion& region) {
    // For a 13 x 7 region this makes a 15 x 9 texture, leaving two columns and two rows that the
    // kernel must not touch.
    return uploaded(context,
                    Picture(region.width + 2, region.height + 2,
                            Texel{kSentinel, kSentinel, kSentinel, kSentinel}),
                    0, 0);
}

TEST(PyramidKernels, CopyIsExactAndRepeatsTheEdgeOfASmallerSource) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const Picture source = asymmetricPattern(13, 7);
    // The copy ignores the sampler: a linear one must not blur it.
    TextureHandle in = uploaded(context, source, 1, 3);
    // The second region exceeds the 13 x 7 source by two texels each way, so columns 13 and 14 and
    // rows 7 and 8 must repeat the last column and row. The source is bound with border
    // addressing, so a copy that went through the sampler would give transparent texels there.
    for (const OutputRegion region : {OutputRegion{0, 0, 13, 7}, OutputRegion{0, 0, 15, 9}}) {
        TextureHandle out = sentinelTarget(context, region);
        runKernel(context, 13, HeaderBlock{}, {&in}, out, region);
        expectRegion(downloaded(context, out), referenceCopy(source, region.width, region.height),
                     region, 0, kSentinel);
    }
}

TEST(PyramidKernels, DownsampleAveragesFourReadsHalfASourceTexelAroundEachCentre) {
    ME_REQUIRE_POCL_CONTEXT(context);
    struct Case {
        int width, height; // of the source
        Sampling sampling;
        float aspectFactor;
    };
    // An even source through a nearest sampler is an exact 2 x 2 box; odd sizes and an aspect
    // factor move the reads off the texel centres.
    const Case cases[] = {{14, 8, {0, 2}, 1.0f}, {13, 7, {1, 0}, 1.0f}, {13, 7, {1, 2}, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " aspect " << c.aspectFactor);
        const Picture source = asymmetricPattern(c.width, c.height);
        TextureHandle in = uploaded(context, source, c.sampling.filter, c.sampling.addressMode);
        // Integer division rounds down: a 13 x 7 source gives a 6 x 3 region, so each output texel
        // covers slightly more than two source texels.
        const OutputRegion region{0, 0, c.width / 2, c.height / 2};
        // The horizontal step carries the region's aspect ratio. For the 14 x 8 source it is 7 / 4
        // * 1 / 14 = 0.125, or 1.75 source texels. Half of that either side of the centre 2x + 1
        // lands at 2x + 0.125 and 2x + 1.875, still inside texels 2x and 2x + 1, which is why the
        // nearest case remains an exact box.
        const float texelX =
            float(region.width) / float(region.height) * c.aspectFactor / float(c.width);
        const float texelY = 1.0f / float(c.height);
        TextureHandle out = sentinelTarget(context, region);
        runKernel(context, 30, TexelStepBlock{{}, texelX, texelY}, {&in}, out, region);
        // The nearest case is checked against a box average written out here, independent of
        // referenceDownsample. It is compared with ==, so this sum has to round as the kernel's
        // does.
        const Picture expected =
            c.sampling.filter == 0
                ? eachPixel(region.width, region.height,
                            [&](int x, int y) {
                                return (source.at(2 * x, 2 * y) + source.at(2 * x + 1, 2 * y) +
                                        source.at(2 * x, 2 * y + 1) +
                                        source.at(2 * x + 1, 2 * y + 1)) *
                                       0.25f;
                            })
                : referenceDownsample(source, c.sampling, region.width, region.height, texelX,
                                      texelY);
        expectRegion(downloaded(context, out), expected, region,
                     c.sampling.filter == 0 ? 0 : kFiltered, kSentinel);
    }
}

TEST(PyramidKernels, TexelCopyReadsThroughTheSourceSampler) {
    ME_REQUIRE_POCL_CONTEXT(context);
    struct Case {
        int width, height; // of the source
        std::int32_t filter;
        float tolerance;
    };
    // Same size through a nearest sampler copies exactly; a smaller linear source is enlarged.
    const Case cases[] = {{13, 7, 0, 0}, {7, 4, 1, kFiltered}};
    const OutputRegion region{0, 0, 13, 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const Picture source = asymmetricPattern(c.width, c.height);
        TextureHandle in = uploaded(context, source, c.filter, 0);
        TextureHandle out = sentinelTarget(context, region);
        // The steps are one over the region's size, for the 7 x 4 source too, so the same 13 x 7
        // output positions are spread over whichever source is bound.
        runKernel(context, 39, TexelStepBlock{{}, 1.0f / 13, 1.0f / 7}, {&in}, out, region);
        expectRegion(downloaded(context, out), referenceTexelCopy(source, {c.filter, 0}, 13, 7),
                     region, c.tolerance, kSentinel);
    }
}

TEST(PyramidKernels, LevelBlendMixesFromTheCoarseToTheFineLevelByTheHeaderValue) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const Picture coarse = asymmetricPattern(7, 4);
    Picture fine = asymmetricPattern(13, 7);
    for (Texel& t : fine.texels)
        t = t * -1.0f; // so the mix cannot pass by reading one level twice
    const Sampling linear{1, 2};
    TextureHandle coarseIn = uploaded(context, coarse, linear.filter, linear.addressMode);
    TextureHandle fineIn = uploaded(context, fine, linear.filter, linear.addressMode);
    const OutputRegion region{0, 0, 13, 7};
    // The two ends must give the coarse level alone at 0 and the fine level alone at 1; 0.3 shows
    // the direction of the mix, since swapped inputs would give the 0.7 result.
    for (const float weight : {0.0f, 0.3f, 1.0f}) {
        SCOPED_TRACE(weight);
        TextureHandle out = sentinelTarget(context, region);
        // The weight travels as the header's value, not in the block, and the order of the inputs
        // matters: coarse first, then fine.
        runKernel(context, 41, HeaderBlock{}, {&coarseIn, &fineIn}, out, region, weight);
        expectRegion(downloaded(context, out),
                     referenceLevelBlend(coarse, fine, linear, 13, 7, weight), region, kFiltered,
                     kSentinel);
    }
}

TEST(PyramidKernels, RadiusAveragesReadsScaledAboutTheSumOfThePointPairs) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const Picture source = asymmetricPattern(13, 7);
    // Border addressing: reads that the scale carries off the picture are transparent.
    const Sampling border{1, 3};
    TextureHandle in = uploaded(context, source, border.filter, border.addressMode);
    const OutputRegion region{0, 0, 13, 7};
    for (const float radius : {1.0f, 0.4f}) {
        SCOPED_TRACE(radius);
        TextureHandle out = sentinelTarget(context, region);
        // The pairs add up to (0.5 + 0.1, 0.5 - 0.2) = (0.6, 0.3), the centre handed to the
        // reference below. Both pairs are non-zero, so a kernel that dropped either one would
        // scale about the wrong point.
        runKernel(context, 31, RadiusBlock{{}, radius, {0.5f, 0.5f}, {0.1f, -0.2f}}, {&in}, out,
                  region);
        expectRegion(downloaded(context, out),
                     referenceRadius(source, border, 13, 7, radius, 0.6f, 0.3f), region, kFiltered,
                     kSentinel);
    }
}

} // namespace
} // namespace me::test
