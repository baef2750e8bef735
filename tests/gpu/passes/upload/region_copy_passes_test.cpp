/*
 * Runs the region copy and region blend passes on a recording context and checks the launch each
 * one makes. The Textures fixture supplies a 4 x 3 source and a 10 x 10 target; a test sets the
 * context's format code, calls one pass, then compares the argument block byte offset by byte
 * offset. These offsets are the layout that the kernels read, so a moved field fails here.
 */
#include "../transfer/recorded_passes.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/upload/region_copy_passes.h"

#include <gtest/gtest.h>
#include <variant>

namespace me {
namespace {

using test::fieldAt;
using test::RecordedPasses;

using Field = std::variant<std::int32_t, std::uint32_t, float>;
// The literal's type chooses how the block is read: 2 reads a signed integer, 1u an unsigned one,
// 0.5f a float. Keep the suffixes in step with the field types.
struct Expected {
    std::size_t offset;
    Field value;
};

void expectFields(const std::vector<unsigned char>& block, std::initializer_list<Expected> fields) {
    for (const Expected& f : fields)
        std::visit(
            [&](auto v) { EXPECT_EQ(fieldAt<decltype(v)>(block, f.offset), v) << "+" << f.offset; },
            f.value);
}

struct Textures : RecordedPasses {
    // EXPECT rather than ASSERT, as gtest's fatal checks return from the function and cannot stand
    // in a constructor.
    Textures() {
        source.setName("src");
        target.setName("dst");
        EXPECT_TRUE(source.create(context, "src", {0, 0, 4, 3}, 0, 0, 0));
        EXPECT_TRUE(target.create(context, "dst", {0, 0, 10, 10}, 0, 0, 0));
    }
    void expectBindings(const test::RecordedLaunch& launch) {
        ASSERT_EQ(launch.textures.size(), 2u);
        EXPECT_EQ(launch.textures[0].access, TextureBinding::kRead);
        EXPECT_EQ(launch.textures[0].texture, source.texture().get());
        EXPECT_EQ(launch.textures[1].access, TextureBinding::kWritten);
        EXPECT_EQ(launch.textures[1].texture, target.texture().get());
        EXPECT_TRUE(launch.buffers.empty());
    }
    // Members of the derived struct, so they are destroyed before the context and backend in the
    // base.
    TextureHandle source, target;
};

TEST(RegionCopyPass, FillsItsBlockAndLaunchesOverRegionB) {
    Textures r;
    r.context.formatCode = 3;
    regionCopyPass(r.context, r.source, r.target, {7, 9, 4, 3}, {5, 7, 10, 10}, true, false, true,
                   0.5f, true);
    ASSERT_EQ(r.backend.launches.size(), 1u);
    const test::RecordedLaunch& launch = r.backend.launches[0];
    EXPECT_EQ(launch.path, "LPPo/regionCopy");
    EXPECT_EQ(launch.region.x, 5);
    EXPECT_EQ(launch.region.width, 10);
    ASSERT_EQ(launch.block.size(), 76u);
    // Twelve 4-byte fields after the 28-byte header make 76. The source lands at x 7 - 5 = 2 and,
    // bottom-up, y 10 - (9 - 7) - 3 = 5; its texel is 1 / 4 by 1 / 3, and format code 3 becomes
    // index 2.
    expectFields(launch.block, {{28, 2},
                                {32, 5},
                                {36, 4},
                                {40, 3},
                                {44, 1u},
                                {48, 0.25f},
                                {52, 1.0f / 3.0f},
                                {56, 0.5f},
                                {60, 0u},
                                {64, 1u},
                                {68, 1u},
                                {72, 2}});
    r.expectBindings(launch);
}

TEST(RegionBlendPass, FillsItsBlockAndLaunchesOverRegionC) {
    Textures r;
    r.context.formatCode = 4;
    regionBlendPass(r.context, r.source, r.target, {1, 2, 3, 4}, {5, 6, 7, 8}, {0, 0, 20, 30}, true,
                    true, 2.5f, false);
    ASSERT_EQ(r.backend.launches.size(), 1u);
    const test::RecordedLaunch& launch = r.backend.launches[0];
    EXPECT_EQ(launch.path, "LPPo/regionBlend");
    EXPECT_EQ(launch.region.height, 30);
    ASSERT_EQ(launch.block.size(), 80u);
    // Target rectangle at 28, source at 44, then value, flags and format index: thirteen fields,
    // 28 + 52 = 80 bytes. Top-down in a region at the origin leaves both rectangles as they were
    // passed.
    expectFields(launch.block, {{28, 5},
                                {32, 6},
                                {36, 7},
                                {40, 8},
                                {44, 1},
                                {48, 2},
                                {52, 3},
                                {56, 4},
                                {60, 2.5f},
                                {64, 1u},
                                {68, 1u},
                                {72, 0u},
                                {76, 3}});
    r.expectBindings(launch);
}

} // namespace
} // namespace me
