/*
 * Calls the unpack, pack and clear passes on a recording context and checks what each one
 * launches: kernel path, region, argument block and bindings. Pixel values are not checked here.
 * Each test makes its own RecordedPasses and an 8 x 4 texture, calls the passes, then reads the
 * recorded launches in call order.
 */
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/transfer/transfer_passes.h"
#include "recorded_passes.h"

#include <gtest/gtest.h>
#include <string>

namespace me {
namespace {

using test::fieldAt;
using test::RecordedPasses;

TEST(TransferPasses, ChooseTheKernelByThePixelTypeOfTheBuffer) {
    RecordedPasses r;
    TextureHandle texture;
    texture.setName("tex");
    ASSERT_TRUE(texture.create(r.context, "tex", {0, 0, 8, 4}, 0, 0, 0));
    OwnedMemoryRef buffer;
    ASSERT_TRUE(r.context.allocateMemory(4096, buffer, AllocOptions().forDevice()));
    struct Case {
        std::int32_t pixelType;
        const char* unpack;
        const char* pack;
    };
    const Case cases[] = {{0, "LDiv/unpackFloat", "LDiv/packFloat"},
                          {1, "LDiv/unpackHalf", "LDiv/packHalf"},
                          {2, "LDiv/unpackUint", "LDiv/packUint"}};
    // Off the origin on purpose: the texture starts at (0, 0), so a launch at x 2 must have taken
    // the caller's region.
    const OutputRegion region{2, 3, 8, 4};
    for (const Case& c : cases) {
        // The backend keeps adding to one list, so without this the indices 0 and 1 below would
        // still name the first case's launches.
        r.backend.launches.clear();
        unpackBufferPass(r.context, c.pixelType, texture, region, 37, buffer);
        packTexturePass(r.context, texture, buffer, c.pixelType, 41, region);
        ASSERT_EQ(r.backend.launches.size(), 2u) << c.pixelType;
        const std::uint8_t access[] = {TextureBinding::kWritten, TextureBinding::kRead};
        // Both pitches differ from the region's width of 8 and from each other, so a pass that
        // mixed them up would show.
        const std::int32_t pitch[] = {37, 41};
        for (std::size_t i = 0; i < 2; ++i) {
            const test::RecordedLaunch& launch = r.backend.launches[i];
            EXPECT_EQ(launch.path, i == 0 ? c.unpack : c.pack);
            EXPECT_EQ(launch.region.x, 2);
            EXPECT_EQ(launch.region.height, 4);
            // The 28-byte header plus one 4-byte pitch at offset 28 gives 32.
            ASSERT_EQ(launch.block.size(), 32u);
            EXPECT_EQ(fieldAt<std::int32_t>(launch.block, 28), pitch[i]);
            ASSERT_EQ(launch.textures.size(), 1u);
            EXPECT_EQ(launch.textures[0].access, access[i]);
            EXPECT_EQ(launch.textures[0].name, "tex");
            EXPECT_EQ(launch.textures[0].texture, texture.texture().get());
            // The pass binds a view of its own over the caller's block.
            ASSERT_EQ(launch.buffers.size(), 1u);
            EXPECT_NE(launch.buffers[0], &buffer);
        }
    }
    EXPECT_TRUE(currentErrorContext().isClear());
    // The caller still owns the block after six passes have used it.
    EXPECT_TRUE(buffer.owns());
}

TEST(TransferPasses, AnUnknownPixelTypeDoesNothing) {
    RecordedPasses r;
    TextureHandle texture;
    ASSERT_TRUE(texture.create(r.context, "tex", {0, 0, 8, 4}, 0, 0, 0));
    OwnedMemoryRef buffer;
    ASSERT_TRUE(r.context.allocateMemory(4096, buffer, AllocOptions().forDevice()));
    // The values just outside the known range 0 to 2.
    for (const std::int32_t type : {-1, 3}) {
        unpackBufferPass(r.context, type, texture, {0, 0, 8, 4}, 8, buffer);
        packTexturePass(r.context, texture, buffer, type, 8, {0, 0, 8, 4});
    }
    EXPECT_TRUE(r.backend.launches.empty());
    // A refused call must not count as a pass either, and it raises no error.
    EXPECT_EQ(r.context.passCounter, 0);
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST(TransferPasses, ClearWritesTheOutputWithTheHeaderAlone) {
    RecordedPasses r;
    TextureHandle texture;
    ASSERT_TRUE(texture.create(r.context, "tex", {0, 0, 8, 4}, 0, 0, 0));
    clearPass(r.context, texture, {1, 1, 6, 2});
    ASSERT_EQ(r.backend.launches.size(), 1u);
    const test::RecordedLaunch& launch = r.backend.launches[0];
    EXPECT_EQ(launch.path, "LDiv/clear");
    // No field follows the 28-byte header: the region is all that this kernel needs from the
    // block.
    EXPECT_EQ(launch.block.size(), 28u);
    EXPECT_EQ(launch.region.width, 6);
    ASSERT_EQ(launch.textures.size(), 1u);
    EXPECT_EQ(launch.textures[0].access, TextureBinding::kWritten);
    EXPECT_EQ(launch.textures[0].texture, texture.texture().get());
    EXPECT_TRUE(launch.buffers.empty());
}

} // namespace
} // namespace me
