/*
 * Checks how point callbacks are stored, filtered, placed on a texture and drawn, and how the
 * output texture is fitted before them. Entries go into a SlotRegistry under their ParamKey;
 * runCallbacks turns each point into texture coordinates and composites from one texture into the
 * other, swapping the two. The fixture's 400 x 200 frame, with a layer of 200 x 100 at (100, 20),
 * gives the numbers behind the expected coordinates.
 */
#include "effects/render/frame_state.h"
#include "effects/render/preprocess.h"
#include "effects/render/slot_registry.h"
#include "host/call_context.h"
#include "params/point_param.h"
#include "render_fakes.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using test::fakeTexture;
using test::RecordingPasses;

struct SlotFixture : ::testing::Test {
    SlotFixture() {
        render.passes = &passes;
        render.layerRect = {100, 20, 200, 100};
        render.frameRect = {0, 0, 400, 200};
    }
    CallContext context;
    RecordingPasses passes;
    RenderContext render;
};

// With flags 3 the layer's centre (200, 70) is moved by the point times the frame size: x = 200 +
// 0.1 x 400 = 240, and 240 / 400 = 0.6; y = 70 + 0.2 x 200 = 110, and 110 / 200 = 0.55. Without
// keepUp, v becomes 1 - 0.55 = 0.45.
TEST_F(SlotFixture, TexturePointFollowsTheFlags) {
    const OutputRegion source{0, 0, 400, 200};
    struct Case {
        std::int32_t flags;
        float x, y;
        bool keepUp;
        float u, v;
    } cases[] = {
        {3, 0.1f, 0.2f, true, 0.6f, 0.55f},  // relative to the layer's centre
        {3, 0.1f, 0.2f, false, 0.6f, 0.45f}, // rows counted the other way
        {1, 0.0f, 0.0f, true, 0.5f, 0.5f},   // moved by the anchor
        {0, 0.25f, 0.75f, true, 0.25f, 0.75f},
    };
    for (const Case& c : cases) {
        const SlotEntry entry(c.x, c.y, c.flags, true);
        float u = 0, v = 0;
        ASSERT_TRUE(entry.texturePoint(c.x, c.y, render, source, c.keepUp, u, v));
        EXPECT_FLOAT_EQ(u, c.u) << "flags " << c.flags;
        EXPECT_FLOAT_EQ(v, c.v) << "flags " << c.flags;
    }
    // Texture coordinates are of the source, which need not be the frame.
    const SlotEntry entry(0.5f, 0.5f, 0, true);
    float u = 0, v = 0;
    // The point lies at (200, 100) in the frame. Relative to the source that is (200 - 100) / 200
    // = 0.5 and 100 / 100 = 1.
    ASSERT_TRUE(entry.texturePoint(0.5f, 0.5f, render, {100, 0, 200, 100}, true, u, v));
    EXPECT_FLOAT_EQ(u, 0.5f);
    EXPECT_FLOAT_EQ(v, 1.0f);
}

// Both sizes serve as divisors, so an empty source or a frame of zero width must give false
// instead of coordinates.
TEST_F(SlotFixture, NoTexturePointWithoutAreas) {
    const SlotEntry entry(0.5f, 0.5f, 1, true);
    float u = 0, v = 0;
    EXPECT_FALSE(entry.texturePoint(0.5f, 0.5f, render, {}, true, u, v));
    render.frameRect = {0, 0, 0, 200};
    EXPECT_FALSE(entry.texturePoint(0.5f, 0.5f, render, {0, 0, 400, 200}, true, u, v));
}

TEST_F(SlotFixture, ActiveSetKeepsTheActiveOnesInKeyOrder) {
    SlotRegistry registry;
    const auto put = [&](std::int32_t index, bool active) {
        SlotRegistry::Holder holder = std::make_unique<SlotEntry>(0.0f, 0.0f, 0, active);
        registry.set(ParamKey(index, "p", 0), holder);
        // The registry takes the entry over and leaves the caller's holder empty.
        EXPECT_EQ(holder, nullptr);
    };
    put(3, true);
    put(1, false);
    put(2, true);
    // Removes inactive entries from the registry itself, which is why entry 1 has to be put in
    // again below before allCallbacks can show that it is kept.
    registry.activeSet(render);
    ASSERT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry.callbacks().begin()->first.index(), 2);

    put(1, false);
    render.allCallbacks = 1;
    registry.activeSet(render);
    EXPECT_EQ(registry.size(), 3u);
}

TEST_F(SlotFixture, PointParametersHangTheirCallbackUnlessInternal) {
    PointParam shown;
    shown.init(nullptr, nullptr, ParamKey(7, "Centre", 0), "Centre", {0.5f, 0.5f}, 0, 0);
    PointParam hidden;
    hidden.init(nullptr, nullptr, ParamKey(8, "Hidden", 0), "Hidden", {0.5f, 0.5f}, 0,
                param_flag::kInternal);
    // Declared after the parameters because its entry keeps a plain pointer to shown, which has to
    // outlive it.
    SlotRegistry registry;
    registerPointCallback(registry, shown, SlotEntry::kConvert, false);
    registerPointCallback(registry, hidden, 0, true);
    ASSERT_EQ(registry.size(), 1u);
    const auto& [key, holder] = *registry.callbacks().begin();
    EXPECT_EQ(key.index(), 7);
    const auto* entry = dynamic_cast<const SlotEntry*>(holder.get());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->fromParameter);
    EXPECT_EQ(entry->param, &shown);
    EXPECT_EQ(entry->flags, SlotEntry::kConvert);
    EXPECT_FALSE(entry->active);
}

// Each drawn callback reads the current output texture, writes the other one and swaps them. After
// two the result is back in the first texture; after an odd number it would be in the second.
TEST_F(SlotFixture, CallbacksPingPongAndAnUndrawableOneKeepsTheImage) {
    FrameState frame;
    const auto put = [&](std::int32_t index, float x) {
        SlotRegistry::Holder holder = std::make_unique<SlotEntry>(x, 0.5f, 0, true);
        frame.callbacks.set(ParamKey(index, "p", 0), holder);
    };
    put(1, 0.25f);
    put(2, 0.75f);
    const OutputRegion region{0, 0, 400, 200};
    TextureHandle output = fakeTexture("out", region);
    TextureHandle local("L", nullptr);
    // Kept only to compare identity, as the handles trade textures during the run.
    const DeviceTexture* first = output.texture().get();

    runCallbacks(context, render, frame, true, output, local, region);
    ASSERT_EQ(passes.composites.size(), 2u);
    EXPECT_EQ(passes.composites[0].source, first);
    EXPECT_EQ(passes.composites[1].destination, first); // back into the first texture
    EXPECT_FLOAT_EQ(passes.composites[1].u, 0.75f);
    EXPECT_EQ(output.texture().get(), first);

    // A frame of no size gives no point: nothing is drawn and nothing changes places.
    render.frameRect = {0, 0, 0, 0};
    put(3, 0.5f);
    // If the undrawable callback swapped anyway, output would now hold the other texture.
    runCallbacks(context, render, frame, true, output, local, region);
    EXPECT_EQ(passes.composites.size(), 2u);
    EXPECT_EQ(output.texture().get(), first);
}

TEST_F(SlotFixture, SkippedPassesStillFitAndSwap) {
    FrameState frame;
    const OutputRegion region{10, 20, 300, 100};
    TextureHandle& output = frame.output();
    // The true argument says the passes were skipped: no transform is recorded, yet output must
    // still receive a texture that covers the region.
    runPreprocessPasses(context, render, frame, output, true, region);
    EXPECT_TRUE(passes.transforms.empty());
    ASSERT_TRUE(output.texture());
    EXPECT_EQ(output.texture()->region.x, 10);
    EXPECT_EQ(output.texture()->region.width, 300);

    // The passes ran: the transform targets the output rectangle unless told otherwise.
    render.outputRect = {0, 0, 300, 100};
    runPreprocessPasses(context, render, frame, output, false, region);
    // With useOutputRect cleared the transform targets the region passed in, so its x is 10
    // instead of the output rectangle's 0.
    frame.useOutputRect = 0;
    runPreprocessPasses(context, render, frame, output, false, region);
    ASSERT_EQ(passes.transforms.size(), 2u);
    EXPECT_EQ(passes.transforms[0].targetRect.x, 0);
    EXPECT_EQ(passes.transforms[1].targetRect.x, 10);
    EXPECT_TRUE(passes.transforms[0].linear);
    EXPECT_NE(output.texture().get(), nullptr);
}

TEST_F(SlotFixture, PassesRanWithoutAnOutputTextureDoNothing) {
    FrameState frame;
    runPreprocessPasses(context, render, frame, frame.output(), false, {0, 0, 10, 10});
    EXPECT_TRUE(passes.log.empty());
}

} // namespace
} // namespace me
