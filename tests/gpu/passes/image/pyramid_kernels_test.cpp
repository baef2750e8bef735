// The copy, pyramid and scale-blur kernels against the reference of docs/kernels.md.
#include "kernel_runner.h"

#include <gtest/gtest.h>

namespace me::test {
namespace {

constexpr float kSentinel = -7.0f;
constexpr float kFiltered = 1e-5f;

struct TexelStepBlock {
    BlockHeader header;
    float texelX;
    float texelY;
};

struct RadiusBlock {
    BlockHeader header;
    float radius;
    float pairA[2];
    float pairB[2];
};

struct LevelBlendBlock {
    BlockHeader header;
};

// A destination two texels wider and taller than the region, holding the sentinel.
TextureHandle sentinelTarget(KernelRunner& runner, const OutputRegion& region) {
    return runner.upload(Picture(region.width + 2, region.height + 2,
                                 Texel{kSentinel, kSentinel, kSentinel, kSentinel}),
                         0, 0);
}

float centre(int i, int size) {
    return (float(i) + 0.5f) / float(size);
}

TEST(PyramidKernels, CopyIsExactAndRepeatsTheEdgeOfASmallerSource) {
    ME_REQUIRE_KERNEL_RUNNER(runner);
    const Picture source = asymmetricPattern(13, 7);
    // The copy ignores the sampler: a linear one must not blur it.
    TextureHandle in = runner->upload(source, 1, 3);
    for (const OutputRegion region : {OutputRegion{0, 0, 13, 7}, OutputRegion{0, 0, 15, 9}}) {
        TextureHandle out = sentinelTarget(*runner, region);
        runner->run(13, BlockHeader{}, {&in}, out, region);
        Picture expected(region.width, region.height);
        for (int y = 0; y < region.height; ++y)
            for (int x = 0; x < region.width; ++x)
                expected.at(x, y) = source.at(std::min(x, 12), std::min(y, 6));
        expectRegion(runner->download(out), expected, region, 0, kSentinel);
    }
}

TEST(PyramidKernels, DownsampleAveragesFourReadsHalfASourceTexelAroundEachCentre) {
    ME_REQUIRE_KERNEL_RUNNER(runner);
    struct Case {
        int width, height; // of the source
        std::int32_t filter, addressMode;
        float aspectFactor;
        float tolerance;
    };
    // An even source through a nearest sampler is an exact 2 x 2 box; odd sizes and an aspect
    // factor move the reads off the texel centres.
    const Case cases[] = {
        {14, 8, 0, 2, 1.0f, 0}, {13, 7, 1, 0, 1.0f, kFiltered}, {13, 7, 1, 2, 1.5f, kFiltered}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " aspect " << c.aspectFactor);
        const Picture source = asymmetricPattern(c.width, c.height);
        TextureHandle in = runner->upload(source, c.filter, c.addressMode);
        const OutputRegion region{0, 0, c.width / 2, c.height / 2};
        const float w = float(region.width), h = float(region.height);
        const float texelX = w / h * c.aspectFactor / float(c.width);
        const float texelY = 1.0f / float(c.height);
        TextureHandle out = sentinelTarget(*runner, region);
        runner->run(30, TexelStepBlock{{}, texelX, texelY}, {&in}, out, region);

        const float hx = 0.5f * texelX * h / w, hy = 0.5f * texelY;
        Picture expected(region.width, region.height);
        for (int y = 0; y < region.height; ++y)
            for (int x = 0; x < region.width; ++x) {
                const float u = centre(x, region.width), v = centre(y, region.height);
                const auto at = [&](float du, float dv) {
                    return sample(source, u + du, v + dv, c.filter, c.addressMode);
                };
                expected.at(x, y) = (at(-hx, -hy) + at(hx, -hy) + at(-hx, hy) + at(hx, hy)) * 0.25f;
            }
        if (c.tolerance == 0)
            for (int y = 0; y < region.height; ++y)
                for (int x = 0; x < region.width; ++x)
                    expected.at(x, y) =
                        (source.at(2 * x, 2 * y) + source.at(2 * x + 1, 2 * y) +
                         source.at(2 * x, 2 * y + 1) + source.at(2 * x + 1, 2 * y + 1)) *
                        0.25f;
        expectRegion(runner->download(out), expected, region, c.tolerance, kSentinel);
    }
}

TEST(PyramidKernels, TexelCopyReadsThroughTheSourceSampler) {
    ME_REQUIRE_KERNEL_RUNNER(runner);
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
        TextureHandle in = runner->upload(source, c.filter, 0);
        TextureHandle out = sentinelTarget(*runner, region);
        runner->run(39, TexelStepBlock{{}, 1.0f / 13, 1.0f / 7}, {&in}, out, region);
        Picture expected(13, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                expected.at(x, y) =
                    sample(source, (x + 0.5f) * (1.0f / 13), (y + 0.5f) * (1.0f / 7), c.filter, 0);
        expectRegion(runner->download(out), expected, region, c.tolerance, kSentinel);
    }
}

TEST(PyramidKernels, LevelBlendMixesFromTheCoarseToTheFineLevelByTheHeaderValue) {
    ME_REQUIRE_KERNEL_RUNNER(runner);
    const Picture coarse = asymmetricPattern(7, 4);
    Picture fine = asymmetricPattern(13, 7);
    for (Texel& t : fine.texels)
        t = t * -1.0f; // so the mix cannot pass by reading one level twice
    TextureHandle coarseIn = runner->upload(coarse, 1, 2);
    TextureHandle fineIn = runner->upload(fine, 1, 2);
    const OutputRegion region{0, 0, 13, 7};
    for (const float weight : {0.0f, 0.3f, 1.0f}) {
        SCOPED_TRACE(weight);
        TextureHandle out = sentinelTarget(*runner, region);
        runner->run(41, LevelBlendBlock{{weight}}, {&coarseIn, &fineIn}, out, region);
        Picture expected(13, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                const float u = centre(x, 13), v = centre(y, 7);
                const Texel c = sample(coarse, u, v, 1, 2);
                const Texel f = sample(fine, u, v, 1, 2);
                for (std::size_t k = 0; k < 4; ++k)
                    expected.at(x, y)[k] = c[k] + (f[k] - c[k]) * weight;
            }
        expectRegion(runner->download(out), expected, region, kFiltered, kSentinel);
    }
}

TEST(PyramidKernels, RadiusAveragesReadsScaledAboutTheSumOfThePointPairs) {
    ME_REQUIRE_KERNEL_RUNNER(runner);
    const Picture source = asymmetricPattern(13, 7);
    // Border addressing: reads that the scale carries off the picture are transparent.
    TextureHandle in = runner->upload(source, 1, 3);
    const OutputRegion region{0, 0, 13, 7};
    for (const float radius : {1.0f, 0.4f}) {
        SCOPED_TRACE(radius);
        const RadiusBlock block{{}, radius, {0.5f, 0.5f}, {0.1f, -0.2f}};
        TextureHandle out = sentinelTarget(*runner, region);
        runner->run(31, block, {&in}, out, region);
        constexpr int kTaps = 8;
        const float cx = 0.6f, cy = 0.3f;
        Picture expected(13, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                const float u = centre(x, 13), v = centre(y, 7);
                Texel sum{};
                for (int i = 0; i < kTaps; ++i) {
                    const float s = 1.0f + (radius - 1.0f) / (kTaps - 1) * float(i);
                    sum = sum + sample(source, cx + (u - cx) / s, cy + (v - cy) / s, 1, 3);
                }
                expected.at(x, y) = sum * (1.0f / kTaps);
            }
        expectRegion(runner->download(out), expected, region, kFiltered, kSentinel);
    }
}

} // namespace
} // namespace me::test
