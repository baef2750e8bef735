/*
 * Checks how the box around a texture's pixels with non-zero alpha is found, widened by a margin
 * and turned into a content record. The state of a layer decides first whether anything is
 * measured; a measurement launches one reduction into a scratch buffer, and an empty result is
 * written back to the layer's state. Boxes are half-open, so x1 and y1 lie one past the last
 * covered pixel, and an empty box starts from the last column and row and ends at 0. The first
 * tests use a recording device or plain arithmetic, the kernel tests run on PoCL and compare with
 * masks whose extremes are known.
 */
#include "../pass_test_util.h"
#include "gpu/passes/bounds/content_bounds.h"
#include "gpu/passes/core/image_buffer.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "pocl_pass_fixture.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"
#include "runtime/values/vector_math.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace me {
namespace {

// A host layer of the region's size in the given state.
struct Layer {
    // The pixels exist before the constructor body runs, so their address can be bound here. They
    // are just memory for the buffer to point at: the tests put their image into the texture, not
    // here. The state is set last and is therefore the one the test starts with.
    explicit Layer(std::int32_t state) {
        ImageDesc desc;
        buffer.bindHostMemory(desc, pixels.data());
        buffer.setState(state);
    }
    std::vector<float> pixels = std::vector<float>(16);
    ImageBuffer buffer{ImageBuffer::kLayerInput};
};

struct Recorded {
    Recorded() {
        registerPassKernels(table, nullptr);
        backend.prepare(context, &table);
        // Unlike the 16 x 12 region, so a box limited by the output rectangle instead of the
        // region would give other numbers.
        context.outputRect = {0, 0, 20, 10};
        EXPECT_TRUE(texture.create(context, "layer", region, 0, 0, 0));
    }
    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    ShaderTable table;
    PassContext context;
    OutputRegion region{0, 0, 16, 12};
    TextureHandle texture;
};

TEST(ContentBounds, MeasuringLaunchesEntry66WithTheThresholdAndTheScratchBuffer) {
    Recorded r;
    std::uint64_t bufferSize = 0; // the pass's view lives only during its launch
    r.backend.afterLaunch = [&](test::RecordedLaunch& l) { bufferSize = l.buffers.at(0)->size(); };
    BoundsScratch scratch;
    // Different margins for x and y, so that an exchange shows: the reset box 15..0 by 11..0
    // becomes 13..2 by 10..1.
    const PixelBox box = textureBounds(r.context, r.region, scratch, r.texture, 2, 1);
    ASSERT_EQ(r.backend.launches.size(), 1u);
    const test::RecordedLaunch& launch = r.backend.launches[0];
    EXPECT_EQ(launch.path, "LSOb/boundsReduce");
    EXPECT_EQ(launch.block.size(), 28u);
    // Starts at -1 so that the 0 expected below must have come from the block.
    float threshold = -1;
    std::memcpy(&threshold, launch.block.data(), 4);
    EXPECT_EQ(threshold, 0.0f);
    ASSERT_EQ(launch.textures.size(), 1u);
    EXPECT_EQ(launch.textures[0].access, TextureBinding::kRead);
    ASSERT_EQ(launch.buffers.size(), 1u);
    EXPECT_EQ(bufferSize, 16u);
    // Nothing ran on the recording device: the reset values give the empty box, widened.
    EXPECT_EQ(box.x0, 15 - 2);
    EXPECT_EQ(box.x1, 2);
    EXPECT_EQ(box.y0, 11 - 1);
    EXPECT_EQ(box.y1, 1);
}

TEST(ContentBounds, LayersKnownFullOrEmptyAreNotMeasured) {
    // The box edges are what remains after the margin of 3. A full layer gives 0 - 3 and 16 + 3,
    // cut back to 0 and 16. An empty one gives 15 - 3 = 12 and 0 + 3 = 3. An unknown state gives a
    // box of zeros, hence 0 and 3, and is left as it was.
    struct Case {
        const char* name;
        std::int32_t state; // -1: no layer, -2: a layer without memory
        std::int32_t x0, x1, y0, y1;
        std::int32_t stateAfter;
    };
    // Margin 3: clamped to 0 and to the width and height.
    const Case cases[] = {
        {"full", ImageBuffer::kMarked, 0, 16, 0, 12, ImageBuffer::kMarked},
        {"empty", ImageBuffer::kMissing, 12, 3, 8, 3, ImageBuffer::kMissing},
        {"unknown state", 7, 0, 3, 0, 3, 7},
        {"no layer", -1, 12, 3, 8, 3, -1},
        {"no memory", -2, 12, 3, 8, 3, ImageBuffer::kMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r;
        Layer layer(c.state);
        // Takes the memory away from an existing layer; the pointer passed on is still not null,
        // unlike in the "no layer" case.
        if (c.state == -2)
            layer.buffer.release();
        ImageBuffer* given = c.state == -1 ? nullptr : &layer.buffer;
        BoundsScratch scratch;
        const PixelBox box = layerBounds(r.context, r.region, scratch, given, r.texture, 3, 3);
        EXPECT_TRUE(r.backend.launches.empty());
        EXPECT_EQ(box.x0, c.x0);
        EXPECT_EQ(box.x1, c.x1);
        EXPECT_EQ(box.y0, c.y0);
        EXPECT_EQ(box.y1, c.y1);
        // Without a layer there is no state to compare, so stateAfter is not read in that row.
        if (given) {
            EXPECT_EQ(given->geometry.state, c.stateAfter);
        }
    }
}

TEST(ContentBounds, ContentRecordsAndTheirNormalisedForm) {
    PassContext context;
    context.outputRect = {0, 0, 20, 10};
    // The box covers columns 3 to 9 and rows 2 to 5; 15 and 11 are the last column and row of the
    // region.
    const ContentBounds b = toContentBounds(context, {0, 0, 16, 12}, PixelBox{3, 10, 2, 6, 15, 11});
    EXPECT_EQ(b.width, 7);
    EXPECT_EQ(b.height, 4);
    // The sum of both edges less the width is twice the distance of the box's centre from the
    // region's centre: 13 - 16 = -3, so the centre lies 1.5 pixels to the left.
    EXPECT_EQ(b.dx2, 3 + 10 - 16);
    EXPECT_EQ(b.dy2, 2 + 6 - 12);
    EXPECT_EQ(b.cx, 6);
    EXPECT_EQ(b.cy, 4);
    // Normalised by the output rectangle of 20 x 10, not by the region: -3 / 20 * 0.5 + 0.5 =
    // 0.425, where 0.5 would mean centred.
    EXPECT_FLOAT_EQ(b.u, -3.0f / 20.0f * 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(b.v, -4.0f / 10.0f * 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(b.w, 7.0f / 20.0f);
    EXPECT_FLOAT_EQ(b.h, 0.4f);
    // Given a single box, the record carries it as both first and second.
    EXPECT_EQ(b.first.x1, 10);
    EXPECT_EQ(b.second.width, 7);
    const ContentBounds negative =
        toContentBounds(context, {0, 0, 16, 12}, PixelBox{-3, 4, 0, 1, 15, 11});
    EXPECT_EQ(negative.cx, 0) << "halves truncate toward zero";
}

// ---- On PoCL ----

std::vector<float> maskTexture(int w, int h, const std::vector<bool>& covered) {
    // The colour channels are 0.25 everywhere, covered or not. A kernel that looked at colour
    // would find the whole texture covered; alpha alone tells the pixels apart.
    std::vector<float> pixels(std::size_t(4 * w * h), 0.25f);
    for (std::size_t i = 0; i < covered.size(); ++i)
        pixels[4 * i + 3] = covered[i] ? 0.5f : 0.0f;
    return pixels;
}

TEST(ContentBoundsKernel, FindsTheCoveredColumnsAndRowsAtBothPixelTypes) {
    for (const std::int32_t pixelType : {0, 1}) {
        SCOPED_TRACE(pixelType);
        ME_REQUIRE_POCL_CONTEXT(context, pixelType);
        context.outputRect = {0, 0, 16, 12};
        const OutputRegion region{0, 0, 16, 12};
        TextureHandle texture;
        ASSERT_TRUE(texture.create(context, "layer", region, 0, 0, 0));
        std::vector<bool> covered(16 * 12, false);
        // Both loops include their upper end, so the expected box ends at 10 and 6.
        for (int y = 2; y <= 5; ++y)
            for (int x = 3; x <= 9; ++x)
                covered[std::size_t(x + 16 * y)] = true;
        ASSERT_TRUE(test::fillTexels(context, texture, maskTexture(16, 12, covered)));
        Layer layer(ImageBuffer::kReady);
        // One scratch serves all three measurements, so a result buffer that was not reset would
        // carry the first box into the transparent case.
        BoundsScratch scratch;
        const PixelBox box = layerBounds(context, region, scratch, &layer.buffer, texture, 0, 0);
        ASSERT_TRUE(currentErrorContext().isClear());
        EXPECT_EQ(box.x0, 3);
        EXPECT_EQ(box.x1, 10);
        EXPECT_EQ(box.y0, 2);
        EXPECT_EQ(box.y1, 6);
        EXPECT_EQ(layer.buffer.geometry.state, ImageBuffer::kReady);

        // Transparent: the empty box, widened by the margin; the layer becomes empty.
        ASSERT_TRUE(test::fillTexels(context, texture,
                                     maskTexture(16, 12, std::vector<bool>(16 * 12, false))));
        layer.buffer.setState(ImageBuffer::kReady);
        const PixelBox none = layerBounds(context, region, scratch, &layer.buffer, texture, 4, 4);
        EXPECT_EQ(none.x0, 15 - 4);
        EXPECT_EQ(none.x1, 4);
        EXPECT_EQ(none.y0, 11 - 4);
        EXPECT_EQ(none.y1, 4);
        // In this state the layer would be answered without a launch next time, as the table test
        // above shows.
        EXPECT_EQ(layer.buffer.geometry.state, ImageBuffer::kMissing);

        // Touching every edge gives x1 = width, not the last column: the state stays 0.
        ASSERT_TRUE(test::fillTexels(context, texture,
                                     maskTexture(16, 12, std::vector<bool>(16 * 12, true))));
        // Needed because the transparent case left the layer marked as missing, and layerBounds
        // would then return the empty box without looking at the new texels.
        layer.buffer.setState(ImageBuffer::kReady);
        const PixelBox all = layerBounds(context, region, scratch, &layer.buffer, texture, 2, 2);
        EXPECT_EQ(all.x0, 0);
        EXPECT_EQ(all.x1, 16);
        EXPECT_EQ(all.y0, 0);
        EXPECT_EQ(all.y1, 12);
        EXPECT_EQ(layer.buffer.geometry.state, ImageBuffer::kReady);
    }
}

TEST(ContentBoundsKernel, MatchesTheMinimaAndMaximaOfSeededMasks) {
    ME_REQUIRE_POCL_CONTEXT(context);
    // A fixed seed repeats the masks from run to run. The standard does not fix how
    // bernoulli_distribution uses the engine, so another library may draw other masks; the
    // expected box is therefore computed from the mask itself.
    std::mt19937 random(1234);
    struct Size {
        int w, h;
        double density;
    };
    // So sparse that a mask has a handful of pixels on average, about 4.6, 11.8, 2.6 and 3.3. The
    // box then rarely fills the texture, and an empty mask is possible. The sizes include odd
    // widths and a single column.
    for (const Size s :
         {Size{13, 7, 0.05}, Size{97, 61, 0.002}, Size{300, 17, 0.0005}, Size{1, 33, 0.1}}) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
        const OutputRegion region{0, 0, s.w, s.h};
        context.outputRect = region;
        TextureHandle texture;
        ASSERT_TRUE(texture.create(context, "mask", region, 0, 0, 0));
        std::bernoulli_distribution pick(s.density);
        std::vector<bool> covered(std::size_t(s.w * s.h));
        // Starting values outside the texture, so the first covered pixel replaces all four; a
        // maxX still at -1 afterwards means that nothing was covered.
        int minX = s.w, maxX = -1, minY = s.h, maxY = -1;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                if (pick(random)) {
                    covered[std::size_t(x + s.w * y)] = true;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        ASSERT_TRUE(test::fillTexels(context, texture, maskTexture(s.w, s.h, covered)));
        const ContentBounds b = textureContentBounds(context, region, texture, 0);
        ASSERT_TRUE(currentErrorContext().isClear());
        // The empty box is the reset box with no margin. At width 1 both edges are 0, so x0 > x1
        // cannot serve as the test for emptiness there.
        if (maxX < 0) {
            EXPECT_EQ(b.first.x0, s.w - 1);
            EXPECT_EQ(b.first.x1, 0);
            continue;
        }
        EXPECT_EQ(b.first.x0, minX);
        EXPECT_EQ(b.first.x1, maxX + 1);
        EXPECT_EQ(b.first.y0, minY);
        EXPECT_EQ(b.first.y1, maxY + 1);
    }
}

TEST(ContentBoundsKernel, TwoLayersGiveTheUnionAndEachBox) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const OutputRegion region{0, 0, 16, 12};
    context.outputRect = region;
    TextureHandle a, b;
    ASSERT_TRUE(a.create(context, "a", region, 0, 0, 0));
    ASSERT_TRUE(b.create(context, "b", region, 0, 0, 0));
    std::vector<bool> left(16 * 12, false), right(16 * 12, false);
    // One pixel per layer, at (1, 2) and (12, 9). The union is columns 1 to 12 and rows 2 to 9,
    // which makes it 12 wide and 8 high.
    left[std::size_t(1 + 16 * 2)] = true;
    right[std::size_t(12 + 16 * 9)] = true;
    ASSERT_TRUE(test::fillTexels(context, a, maskTexture(16, 12, left)));
    ASSERT_TRUE(test::fillTexels(context, b, maskTexture(16, 12, right)));
    // Both layers are in the state that gets measured; a missing one would yield the empty box
    // instead of its pixel.
    Layer la(ImageBuffer::kReady), lb(ImageBuffer::kReady);
    const ContentBounds u = twoLayerContentBounds(context, region, &la.buffer, a, &lb.buffer, b, 0);
    EXPECT_EQ(u.width, 13 - 1);
    EXPECT_EQ(u.height, 10 - 2);
    EXPECT_EQ(u.first.x0, 1);
    EXPECT_EQ(u.first.x1, 2);
    EXPECT_EQ(u.second.x0, 12);
    EXPECT_EQ(u.second.y1, 10);
}

} // namespace
} // namespace me
