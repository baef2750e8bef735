// The region copy and region blend kernels on PoCL against a reference of docs/kernels.md, with
// sentinel pixels that must survive outside what each kernel may write.
#include "../transfer/kernel_launch.h"
#include "gpu/passes/upload/region_copy_fields.h"
#include "gpu/passes/upload/region_copy_passes.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

using test::launchKernel;
using test::makeTexture;
using test::readTexture;

constexpr float kSentinel = -7.0f;

// Distinct per channel, column and row.
std::vector<float> pattern(int w, int h) {
    std::vector<float> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                p.push_back(float(c * 100 + y * 10 + x) + 0.25f);
    return p;
}

float at(const std::vector<float>& p, int w, int x, int y, int c) {
    return p[(std::size_t(y) * w + x) * 4 + c];
}

// A 4 x 3 image at (7, 9) uploaded into a 10 x 10 target over the region (5, 7, 10, 10): two
// columns in, and two rows from the region's top (topDown) or, bottom-up, five rows from its
// bottom. The target texture is 12 x 12, so its last two columns and rows lie outside the launch.
TEST(RegionCopyKernel, PlacesTheSourceByRowOrderAndWritesOnlyTheRegion) {
    ME_REQUIRE_POCL(device);
    const OutputRegion image{7, 9, 4, 3};
    const OutputRegion region{5, 7, 10, 10};
    const std::vector<float> pixels = pattern(4, 3);
    TextureHandle source = makeTexture(*device, 0, 4, 3, pixels);
    struct Case {
        bool topDown, texel, last;
        int row;
    };
    const Case cases[] = {{true, false, true, 2},
                          {false, false, true, 5},
                          {false, true, true, 5},
                          {true, true, false, 2},
                          {false, false, false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "topDown " << c.topDown << " texel " << c.texel << " last " << c.last);
        TextureHandle target =
            makeTexture(*device, 0, 12, 12, std::vector<float>(12 * 12 * 4, kSentinel));
        const RegionCopyFields fields =
            regionCopyFields(image, region, c.texel, c.topDown, true, 0.5f, c.last, 3);
        ASSERT_EQ(fields.source.y, c.row);
        const TextureBinding bindings[] = {{TextureBinding::kRead, &source, false},
                                           {TextureBinding::kWritten, &target, false}};
        launchKernel(*device, kRegionCopyEntry, region, fields, bindings);
        test::expectPixels(readTexture(*device, target), 12, 12, [&](int x, int y, int ch) {
            const int sx = x - 2, sy = y - c.row;
            if (sx >= 0 && sx < 4 && sy >= 0 && sy < 3)
                return at(pixels, 4, sx, sy, ch);
            return c.last && x < 10 && y < 10 ? 0.0f : kSentinel;
        });
    }
}

// The reference: the target pixel's centre mapped into the source rectangle (zoomed about the
// target's centre), read from the nearest source pixel with clamped edges. The cases keep every
// mapped point away from pixel edges, where device and host rounding could part.
float blendReference(const std::vector<float>& src, int sw, int sh, const RegionBlendFields& f,
                     int x, int y, int c) {
    const int tx = x - f.target.x, ty = y - f.target.y;
    float u = (float(tx) + 0.5f) / float(f.target.width);
    float v = (float(ty) + 0.5f) / float(f.target.height);
    if (f.second && f.value > 0) {
        u = 0.5f + (u - 0.5f) / f.value;
        v = 0.5f + (v - 0.5f) / f.value;
    }
    const int sx =
        std::clamp(int(std::floor(float(f.source.x) + u * float(f.source.width))), 0, sw - 1);
    const int sy =
        std::clamp(int(std::floor(float(f.source.y) + v * float(f.source.height))), 0, sh - 1);
    return at(src, sw, sx, sy, c);
}

TEST(RegionBlendKernel, StretchesTheSourceRectangleOverTheTarget) {
    ME_REQUIRE_POCL(device);
    const std::vector<float> pixels = pattern(6, 5);
    TextureHandle source = makeTexture(*device, 0, 6, 5, pixels);
    const OutputRegion region{0, 0, 10, 8};
    struct Case {
        OutputRegion a, b;
        bool zoom;
        float value;
        bool third;
    };
    const Case cases[] = {
        {{0, 0, 6, 5}, {0, 0, 6, 5}, false, 3.0f, false}, // a copy; the value is ignored
        {{1, 1, 4, 3}, {1, 1, 8, 6}, false, 1.0f, true},  // twice as large, transparent around
        {{0, 0, 6, 5}, {2, 1, 6, 6}, true, 2.0f, false},  // zoomed in about the centre
        {{3, 0, 3, 3}, {0, 2, 4, 4}, true, 0.5f, true},   // zoomed out: the edges clamp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.b.x << "," << c.b.y << " " << c.b.width
                                        << "x" << c.b.height);
        TextureHandle target =
            makeTexture(*device, 0, 11, 9, std::vector<float>(11 * 9 * 4, kSentinel));
        const RegionBlendFields fields =
            regionBlendFields(c.a, c.b, region, true, c.zoom, c.value, c.third, 0);
        const TextureBinding bindings[] = {{TextureBinding::kRead, &source, false},
                                           {TextureBinding::kWritten, &target, false}};
        launchKernel(*device, kRegionBlendEntry, region, fields, bindings);
        test::expectPixels(readTexture(*device, target), 11, 9, [&](int x, int y, int ch) {
            if (x >= c.b.x && x < c.b.x + c.b.width && y >= c.b.y && y < c.b.y + c.b.height)
                return blendReference(pixels, 6, 5, fields, x, y, ch);
            return c.third && x < 10 && y < 8 ? 0.0f : kSentinel;
        });
    }
}

} // namespace
} // namespace me
