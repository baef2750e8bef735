// What the pyramid, the scale blur and their passes ask the device to do, on the recording
// back-end.
#include "error_capture.h"
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/image/pass_arguments.h"
#include "gpu/passes/image/pyramid.h"
#include "gpu/passes/image/pyramid_passes.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace me {
namespace {

using test::RecordedLaunch;

// A block's float field at a byte offset.
float fieldAt(const RecordedLaunch& launch, std::size_t offset) {
    float value = 0;
    EXPECT_GE(launch.block.size(), offset + 4);
    // EXPECT_GE records a failure but does not stop the test, so the size is checked again before
    // reading. A block that is too short yields 0 instead of a read past its end.
    if (launch.block.size() >= offset + 4)
        std::memcpy(&value, launch.block.data() + offset, 4);
    return value;
}

// Turns a region into an array, which gtest can compare and print as four numbers.
std::array<std::int32_t, 4> box(const OutputRegion& r) {
    return {r.x, r.y, r.width, r.height};
}

// A fresh recording device for one test or one case, so launch and texture counts start from zero.
// The table is filled before prepare hands its address to the context, so the object must stay
// where it was built. Declare texture handles after it, as the tests do, so that they are
// destroyed before the back-end and the context.
struct Recorded {
    Recorded() {
        registerPassKernels(table, nullptr);
        backend.prepare(context, &table);
    }

    // Creates the texture by the same route as an intermediate and uses one address mode for both
    // axes.
    TextureHandle texture(const char* name, const OutputRegion& region, std::int32_t filter = 0,
                          std::int32_t addressMode = 0) {
        TextureHandle handle;
        EXPECT_TRUE(
            createIntermediate(context, handle, name, region, filter, addressMode, addressMode));
        return handle;
    }
    // The kernel names of the launches so far, "copy" for "LDiv/copy".
    std::vector<std::string> kernels() const {
        std::vector<std::string> names;
        // A path without a slash is kept whole, because npos + 1 wraps round to 0.
        for (const RecordedLaunch& launch : backend.launches)
            names.push_back(launch.path.substr(launch.path.find('/') + 1));
        return names;
    }
    std::size_t count(const std::string& kernel) const {
        // The names are kept in a local because begin and end must come from the same vector; two
        // calls to kernels() would give iterators into two different ones.
        const auto names = kernels();
        return std::size_t(std::count(names.begin(), names.end(), kernel));
    }

    // Declared first, so it is opened before the other members are built and closed after they are
    // destroyed.
    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    ShaderTable table;
    PassContext context;
};

// Calls each pass once and compares the launches in call order, so the table of expectations must
// list them in the same order as the calls.
TEST(PyramidPasses, BindInputsReadAndTheOutputWrittenWithTheirBlocks) {
    Recorded r;
    const OutputRegion region{0, 0, 40, 20};
    TextureHandle a = r.texture("a", region), b = r.texture("b", region),
                  out = r.texture("out", region);
    const float pairA[2] = {0.25f, 0.5f}, pairB[2] = {-1.0f, 2.0f};
    copyPass(r.context, a, out, region);
    // The source size is given as 80 x 40 although the texture is 40 x 20, which shows that the
    // steps come from the arguments: 40 / 20 * 1.5 / 80 = 0.0375 across and 1 / 40 = 0.025 down.
    downsamplePass(r.context, a, out, region, 1.5f, 80, 40);
    texelCopyPass(r.context, a, out, region);
    levelBlendPass(r.context, a, b, out, region, 0.375f);
    // A radius of 0 is passed on purpose: the block must hold kFloor instead.
    radiusPass(r.context, a, out, region, 0.0f, pairA, pairB);
    ASSERT_TRUE(currentErrorContext().isClear());

    struct Expected {
        const char* path;
        // The header's 28 bytes plus 4 for each float: 36 with two steps, 48 with a radius and two
        // pairs.
        std::size_t blockBytes;
        std::vector<float> fields; // from +28
    };
    const Expected expected[] = {
        {"LDiv/copy", 28, {}},
        {"LDiv/downsample", 36, {40.0f / 20.0f * 1.5f / 80.0f, 1.0f / 40.0f}},
        {"LDiv/texelCopy", 36, {1.0f / 40.0f, 1.0f / 20.0f}},
        {"LDiv/levelBlend", 28, {}},
        {"LDiv/radius", 48, {kFloor, 0.25f, 0.5f, -1.0f, 2.0f}},
    };
    ASSERT_EQ(r.backend.launches.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const RecordedLaunch& launch = r.backend.launches[i];
        SCOPED_TRACE(launch.path);
        EXPECT_EQ(launch.path, expected[i].path);
        EXPECT_EQ(launch.block.size(), expected[i].blockBytes);
        for (std::size_t f = 0; f < expected[i].fields.size(); ++f)
            EXPECT_FLOAT_EQ(fieldAt(launch, 28 + 4 * f), expected[i].fields[f]) << f;
        const bool blend = i == 3;
        // The header's value sits at offset 0. Only the level blend uses it here, for its weight;
        // the other passes must leave it 0.
        EXPECT_EQ(fieldAt(launch, 0), blend ? 0.375f : 0.0f);
        // Inputs come first in argument order and the output is last, so the blend has three
        // bindings and the others two.
        ASSERT_EQ(launch.textures.size(), blend ? 3u : 2u);
        EXPECT_EQ(launch.textures.front().texture, a.texture().get());
        EXPECT_EQ(launch.textures.front().access, TextureBinding::kRead);
        if (blend) {
            EXPECT_EQ(launch.textures[1].texture, b.texture().get());
        }
        EXPECT_EQ(launch.textures.back().name, "out");
        EXPECT_EQ(launch.textures.back().access, TextureBinding::kWritten);
        EXPECT_TRUE(launch.buffers.empty());
    }
    // The pass bound copies: the caller's handles are its only holders again.
    EXPECT_EQ(a.texture().use_count(), 1);
    // A count of 1 also shows that the recorded launches own no share of the texture, so they do
    // not disturb the lifetime checks in the tests below.
    EXPECT_EQ(out.texture().use_count(), 1);
}

TEST(PassArguments, BindOneHandleTwiceAndBuffersAsViewsOfTheCallersMemory) {
    Recorded r;
    TextureHandle t = r.texture("t", {0, 0, 8, 8});
    unsigned char bytes[64] = {};
    // A view of the last 48 of the 64 bytes, starting at offset 16. A non-zero offset would expose
    // a binding that went back to the start of the block.
    const MemoryRef callers(bytes, 0, bytes + 16, 48, 16);
    {
        // Kept in its own braces so that its end can be observed: the slots hold the texture while
        // it lives and must let go when it is destroyed.
        PassArguments<HeaderOnlyBlock, 1, 1, 1> args;
        // The same handle fills the input slot and the output slot. Position alone decides the
        // access: the first is bound for reading, the last for writing.
        args.setTextures({&t, &t});
        args.setBuffer(0, callers);
        args.execute(r.context, 13, {0, 0, 8, 8});
        ASSERT_EQ(r.backend.launches.size(), 1u);
        const RecordedLaunch& launch = r.backend.launches[0];
        ASSERT_EQ(launch.textures.size(), 2u);
        EXPECT_EQ(launch.textures[0].texture, t.texture().get());
        EXPECT_EQ(launch.textures[0].access, TextureBinding::kRead);
        EXPECT_EQ(launch.textures[1].texture, t.texture().get());
        EXPECT_EQ(launch.textures[1].access, TextureBinding::kWritten);
        ASSERT_EQ(launch.buffers.size(), 1u);
        const MemoryRef* bound = launch.buffers[0];
        // The slot has its own MemoryRef object, but the block handle, offset and size match the
        // caller's, so the reference is copied and the bytes are not.
        EXPECT_NE(bound, &callers);
        EXPECT_EQ(bound->blockHandle(), callers.blockHandle());
        EXPECT_EQ(bound->offset(), 16u);
        EXPECT_EQ(bound->size(), 48u);
        EXPECT_EQ(t.texture().use_count(), 3); // the caller's handle and two slots
    }
    EXPECT_EQ(t.texture().use_count(), 1);
}

TEST(PyramidPasses, AnOutputWithoutTextureLaunchesNothing) {
    Recorded r;
    // Here out is declared but not created, so it has no texture to write to.
    TextureHandle in = r.texture("in", {0, 0, 8, 8}), out;
    copyPass(r.context, in, out, {0, 0, 8, 8});
    // The failure shows as a pending error, and the check for the missing texture comes before
    // anything is launched.
    EXPECT_EQ(test::pendingErrorCode(), 808002u);
    EXPECT_TRUE(r.backend.launches.empty());
}

TEST(PyramidLevels, ChangeAtEachBandEdge) {
    struct Case {
        float scale;
        int levels;
    };
    // Each edge belongs to the band above it, with fewer levels. nextafter towards 0 gives the
    // largest float below the edge, so every change is pinned to one float step: kB itself has two
    // levels, the next float down has three.
    const Case cases[] = {
        {0.99f, 2},
        {kB, 2},
        {std::nextafter(kB, 0.0f), 3},
        {kLevel4Below, 3},
        {std::nextafter(kLevel4Below, 0.0f), 4},
        {kLevel5Below, 4},
        {std::nextafter(kLevel5Below, 0.0f), 5},
        {0.001f, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(pyramidLevelCount(c.scale), c.levels);
        // A region large enough that every level is halved: one downsample per level below
        // the first.
        Recorded r;
        // Four halvings take 256 x 128 down to 16 x 8, so even the five-level case has room to
        // halve every time. The single copy is the first level, made at full size.
        const OutputRegion region{0, 0, 256, 128};
        TextureHandle source = r.texture("source", region), destination = r.texture("d", region);
        pyramidPass(r.context, source, destination, region, 1.0f, c.scale, 0, 0);
        EXPECT_EQ(r.count("downsample"), std::size_t(c.levels - 1));
        EXPECT_EQ(r.count("copy"), 1u);
    }
}

TEST(PyramidLevels, BlendWeightRisesFromZeroAtEachBandsLowerEdgeToOneAtItsUpper) {
    struct Case {
        float scale;
        float weight;
    };
    // The jumps from 1 to 0 at band edges are what keep the picture continuous. Just below kB
    // there are three levels and weight 1 picks the finer of the two smallest, level 2; at kB
    // there are two levels and weight 0 picks the coarser, again level 2. Changing a band edge in
    // only one of the two functions would make the picture jump. At the bottom the weight stays 0,
    // and NaN gives 0 as well instead of spreading into the mix.
    const Case cases[] = {
        {kB, 0.0f},
        {0.75f, 0.5f},
        {std::nextafter(kOne, 0.0f), 1.0f},
        {kLevel4Below, 0.0f},
        {0.375f, 0.5f},
        {std::nextafter(kB, 0.0f), 1.0f},
        {kLevel5Below, 0.0f},
        {std::nextafter(kLevel4Below, 0.0f), 1.0f},
        {kPyramidFloor, 0.0f},
        {0.01f, 0.0f},
        {std::nextafter(kLevel5Below, 0.0f), 1.0f},
        {std::nanf(""), 0.0f},
    };
    // The tolerance is needed because one float step below an upper edge the weight is only almost
    // 1.
    for (const Case& c : cases)
        EXPECT_NEAR(pyramidBlendWeight(c.scale), c.weight, 1e-5f) << c.scale;
}

TEST(PyramidPass, AtScaleOneOrMoreIsOneCopyAndMakesNoTexture) {
    for (const float scale : {1.0f, 3.0f}) {
        Recorded r;
        const OutputRegion region{2, 3, 64, 32};
        TextureHandle source = r.texture("source", region), destination = r.texture("d", region);
        // Holds a share of the texture, so its address cannot be reused by a new one and equality
        // below means the very same texture.
        const auto before = destination.texture();
        // Taken once both textures exist, so any growth comes from the pass. Released textures
        // stay in the list as expired entries, so even a short-lived intermediate would be
        // counted.
        const std::size_t made = r.backend.textures.size();
        pyramidPass(r.context, source, destination, region, 1.0f, scale, 0, 0);
        EXPECT_EQ(r.kernels(), std::vector<std::string>{"copy"});
        EXPECT_EQ(r.backend.textures.size(), made);
        EXPECT_EQ(destination.texture(), before);
    }
}

TEST(PyramidPass, BlendsTheTwoSmallestLevelsAndHandsOverItsResult) {
    Recorded r;
    const OutputRegion region{5, 6, 64, 32};
    TextureHandle source = r.texture("source", region), destination = r.texture("d", region);
    // A scale of 0.3 lies between kLevel4Below and kB, which gives three levels: 64 x 32, 32 x 16
    // and 16 x 8. The destination has the nearest filter, so the result can be handed over without
    // a further copy.
    pyramidPass(r.context, source, destination, region, 1.0f, 0.3f, 1, 3);
    // The first copy makes level 1 and the two downsamples make levels 2 and 3. The two smallest
    // are then copied, and the blend reads those copies.
    const std::vector<std::string> expected = {"copy",      "downsample", "downsample",
                                               "texelCopy", "texelCopy",  "levelBlend"};
    ASSERT_EQ(r.kernels(), expected);
    const auto& launches = r.backend.launches;
    // Levels start at the origin although the region starts at (5, 6); only the blend goes back to
    // the caller's region.
    EXPECT_EQ(box(launches[1].region), box({0, 0, 32, 16}));
    // The step is the level's aspect ratio over the width of the level it reads: 32 / 16 / 64
    // here, then 16 / 8 / 32 for the next level.
    EXPECT_FLOAT_EQ(fieldAt(launches[1], 28), 2.0f / 64.0f); // the full-size level's width
    EXPECT_EQ(box(launches[2].region), box({0, 0, 16, 8}));
    EXPECT_FLOAT_EQ(fieldAt(launches[2], 28), 2.0f / 32.0f);
    EXPECT_EQ(box(launches[3].region), box({0, 0, 16, 8})); // the coarse level first
    EXPECT_EQ(box(launches[4].region), box({0, 0, 32, 16}));
    const RecordedLaunch& blend = launches[5];
    EXPECT_EQ(box(blend.region), box(region));
    EXPECT_FLOAT_EQ(fieldAt(blend, 0), pyramidBlendWeight(0.3f));
    // Binding 1 of a texel copy is its output, so this ties the blend's first input to the coarse
    // copy and its second to the fine one. Swapping them would reverse the meaning of the weight.
    EXPECT_EQ(blend.textures[0].texture, launches[3].textures[1].texture);
    EXPECT_EQ(blend.textures[1].texture, launches[4].textures[1].texture);
    for (std::size_t i : {0u, 1u})
        EXPECT_EQ(blend.textures[i].texture->filter, 1);
    // A destination that filters to the nearest texel is pointed at the result, which has the
    // address modes asked for.
    const DeviceTexture* result = blend.textures[2].texture;
    EXPECT_EQ(destination.texture().get(), result);
    EXPECT_EQ(result->addressModeX, 1);
    EXPECT_EQ(result->addressModeY, 3);
    EXPECT_EQ(box(result->region), box(region));
    // Every level and copy is released by the time the pass returns.
    std::size_t alive = 0;
    // The list holds weak references, so it keeps nothing alive itself. The destination's first
    // texture is gone too, since its handle now points at the result.
    for (const auto& texture : r.backend.textures)
        alive += texture.expired() ? 0 : 1;
    EXPECT_EQ(alive, 2u); // the source and the result
}

TEST(PyramidPass, ARegionNarrowerThanTwoSmallestLevelsHalvesNothing) {
    Recorded r;
    const OutputRegion region{0, 0, 7, 40};
    // The destination is created with linear filtering, which decides how the result is delivered
    // at the end.
    TextureHandle source = r.texture("source", region), destination = r.texture("d", region, 1);
    const auto before = destination.texture();
    pyramidPass(r.context, source, destination, region, 1.0f, 0.1f, 0, 0);
    // At scale 0.1 there are five levels. The first copy makes level 1, and the next four stand
    // where downsamples would be, because a width of 7 is too small to halve for this many levels.
    // Then come the two copies of the smallest levels, the blend, and one more texel copy into the
    // destination.
    const std::vector<std::string> expected = {"copy",      "copy",       "copy",
                                               "copy",      "copy",       "texelCopy",
                                               "texelCopy", "levelBlend", "texelCopy"};
    ASSERT_EQ(r.kernels(), expected);
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(box(r.backend.launches[i].region), box({0, 0, 7, 40}));
    // A linearly filtering destination keeps its texture and receives a copy of the result.
    EXPECT_EQ(destination.texture(), before);
    // The last launch writes to the texture the destination had before the call, so other holders
    // of that texture see the result as well.
    EXPECT_EQ(r.backend.launches.back().textures.back().texture, before.get());
}

TEST(DeliverResult, PointsADestinationWithoutTextureAtTheResult) {
    Recorded r;
    const OutputRegion region{0, 0, 16, 16};
    TextureHandle result = r.texture("result", region), destination;
    // With no texture to keep, the destination simply shares the result's, so both handles refer
    // to one texture and nothing is launched.
    deliverResult(r.context, result, destination, region);
    EXPECT_EQ(destination.texture(), result.texture());
    EXPECT_TRUE(r.backend.launches.empty());
}

TEST(ScaleBlur, FloorsTheAmountAndBlursAboutTheSumOfThePairs) {
    Recorded r;
    const OutputRegion region{0, 0, 64, 64};
    TextureHandle texture = r.texture("t", region, 0, 2);
    const float pairA[2] = {0.5f, 0.25f}, pairB[2] = {0.125f, 0.0f};
    // The amount serves twice, as the scale of the pyramid and as the radius of the blur. It is
    // raised to kFloor before both uses, so -3 gives the deepest pyramid as well as the smallest
    // radius.
    scaleBlur(r.context, texture, region, 1.0f, -3.0f, pairA, pairB);
    ASSERT_FALSE(r.backend.launches.empty());
    EXPECT_EQ(r.count("downsample"), 4u); // five levels at kFloor: 64 down to 4
    const RecordedLaunch& blur = r.backend.launches.back();
    EXPECT_EQ(blur.path, "LDiv/radius");
    // The radius is at +28, pairA at +32 and pairB at +40. The pairs arrive unsummed, since the
    // kernel adds them itself.
    EXPECT_FLOAT_EQ(fieldAt(blur, 28), kFloor);
    EXPECT_FLOAT_EQ(fieldAt(blur, 32), 0.5f);
    EXPECT_FLOAT_EQ(fieldAt(blur, 40), 0.125f);
    // The texture now is the blur's result, with its own address modes kept.
    EXPECT_EQ(texture.texture().get(), blur.textures.back().texture);
    // The handle now refers to another texture, so its address mode 2 and nearest filter had to be
    // carried over; otherwise later reads through it would sample differently.
    EXPECT_EQ(texture.texture()->addressModeX, 2);
    EXPECT_EQ(texture.texture()->filter, 0);
}

TEST(ScaleBlur, IfEnabledSkipsWhenOffOrAtAmountOne) {
    struct Case {
        ScaleBlurSetting setting;
        bool runs;
    };
    // An amount of kOne skips the work even when the setting is on. NaN does not equal kOne, so it
    // must run; a test written as "run only if below one" would wrongly skip it.
    const Case cases[] = {{{false, 0.5f}, false},
                          {{true, kOne}, false},
                          {{true, 0.5f}, true},
                          {{true, std::nanf("")}, true}};
    for (const Case& c : cases) {
        Recorded r;
        const OutputRegion region{0, 0, 32, 32};
        TextureHandle texture = r.texture("t", region);
        scaleBlurIfEnabled(r.context, texture, region, 1.0f, c.setting);
        EXPECT_EQ(!r.backend.launches.empty(), c.runs) << c.setting.amount;
        if (c.runs) {
            const RecordedLaunch& blur = r.backend.launches.back();
            // The setting holds no centre, so a fixed one is used: pairA is (kB, kB) and pairB is
            // zero, which makes their sum (kB, kB).
            EXPECT_FLOAT_EQ(fieldAt(blur, 32), kB);
            EXPECT_FLOAT_EQ(fieldAt(blur, 36), kB);
            EXPECT_FLOAT_EQ(fieldAt(blur, 40), 0.0f);
            EXPECT_FLOAT_EQ(fieldAt(blur, 44), 0.0f);
        }
    }
}

} // namespace
} // namespace me
