/*
 * Drives drawPrimitiveList with a recording back-end and checks what it launched: the kernels,
 * their parameter blocks, the bound textures and the properties written. Recorded sets up the
 * kernel table, the context and a 64 by 32 input texture; a test fills a DrawList for the same
 * region, makes the call and reads the launches back. The filter given to Recorded decides how the
 * result returns: with 0 the handle takes over a new texture, with 1 the result is copied into the
 * old one.
 */
#include "../pass_test_util.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/draw/draw_builders.h"
#include "gpu/passes/draw/draw_primitive_list.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"
#include "runtime/values/property_bag.h"

#include <cstring>
#include <gtest/gtest.h>

namespace me {
namespace {

constexpr DrawColour kWhite{1, 1, 1, 1};

using test::blockField;

struct Recorded {
    explicit Recorded(std::int32_t filter = 0) {
        // The order matters: the table is filled before prepare hands it to the context, and the
        // texture is made through the prepared context.
        registerPassKernels(table, nullptr);
        backend.prepare(context, &table);
        EXPECT_TRUE(texture.create(context, "frame", region, filter, 2, 3));
    }

    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    ShaderTable table;
    PassContext context;
    OutputRegion region{0, 0, 64, 32};
    TextureHandle texture;
    PropertyBag bag;
};

TEST(DrawPrimitiveList, LaunchesEntry46WithTheListsBlockAndHandsOverTheResult) {
    Recorded r;
    DrawList list(r.region, 1.5f, true, 0, 4.0f, true);
    addLine(list, {0.1f, 0.1f}, {0.9f, 0.5f}, kWhite, true, "a");
    addRect(list, {0.5f, 0.5f}, {0.3f, 0.3f}, 1.0f, {0.5f, 0.5f}, 10.0f, {0.5f, 0.5f}, kWhite, true,
            "b");
    addDot(list, {0.2f, 0.8f}, kWhite, "c");
    // Kept as a bare address to compare with, since the call swaps the handle's texture.
    const DeviceTexture* original = r.texture.texture().get();

    drawPrimitiveList(list, r.context, true, r.texture, r.bag);
    ASSERT_TRUE(currentErrorContext().isClear());
    ASSERT_EQ(r.backend.launches.size(), 1u);
    const test::RecordedLaunch& launch = r.backend.launches[0];
    EXPECT_EQ(launch.path, "LOvr/primitiveList");
    ASSERT_EQ(launch.block.size(), kPrimitiveListBlockBytes);
    // Bytes 28 to 47 hold five floats: aspect 64 / 32 * 1.5 = 3, line unit 4 / 32 = 0.125, its
    // half, its inverse 8, and the softness. The item count follows at 48 as an integer.
    EXPECT_FLOAT_EQ(blockField<float>(launch.block, 28), 3.0f);
    EXPECT_FLOAT_EQ(blockField<float>(launch.block, 32), 4.0f / 32.0f);
    EXPECT_FLOAT_EQ(blockField<float>(launch.block, 36), 2.0f / 32.0f);
    EXPECT_FLOAT_EQ(blockField<float>(launch.block, 40), 8.0f);
    EXPECT_FLOAT_EQ(blockField<float>(launch.block, 44), 0.2f);
    EXPECT_EQ(blockField<std::int32_t>(launch.block, 48), 6) << "shadow copies count";
    EXPECT_EQ(blockField<float>(launch.block, 0), 0.0f);
    EXPECT_EQ(launch.region.width, 64);

    ASSERT_EQ(launch.textures.size(), 2u);
    EXPECT_EQ(launch.textures[0].access, TextureBinding::kRead);
    EXPECT_EQ(launch.textures[0].texture, original);
    EXPECT_EQ(launch.textures[1].access, TextureBinding::kWritten);
    EXPECT_EQ(launch.textures[1].name, "drawListImage");
    ASSERT_EQ(launch.buffers.size(), 1u);
    // The handle now holds the drawn texture, made with the input's address modes.
    const DeviceTexture* drawn = r.texture.texture().get();
    EXPECT_EQ(drawn, launch.textures[1].texture);
    EXPECT_EQ(drawn->filter, 0);
    EXPECT_EQ(drawn->addressModeX, 2);
    EXPECT_EQ(drawn->addressModeY, 3);

    EXPECT_EQ(*r.bag.find("list.itemCount"), "3") << "half the entries with shadows";
    EXPECT_EQ(*r.bag.find("list.cellCount"), std::to_string(list.totalCells()));
    EXPECT_NE(r.bag.find("list.enabled"), nullptr);
    EXPECT_NE(r.bag.find("graphic.b.scale"), nullptr);
}

TEST(DrawPrimitiveList, DisabledOrEmptyListsWritePropertiesAndDrawNothing) {
    // The first pass has one dot in a disabled list, the second an enabled list with nothing in
    // it. Both must leave the handle's texture alone yet still report their count.
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        Recorded r;
        DrawList list(r.region, 1.0f, enabled, 0, 2.0f, false);
        if (!enabled)
            addDot(list, {0.5f, 0.5f}, kWhite, "d");
        const DeviceTexture* original = r.texture.texture().get();
        drawPrimitiveList(list, r.context, true, r.texture, r.bag);
        EXPECT_TRUE(r.backend.launches.empty());
        EXPECT_EQ(r.texture.texture().get(), original);
        EXPECT_EQ(r.backend.textures.size(), 1u) << "no result texture made";
        EXPECT_EQ(*r.bag.find("list.itemCount"), enabled ? "0" : "1");
    }
    // With the property flag off the bag stays empty, but an enabled list is still drawn.
    Recorded r;
    DrawList list(r.region, 1.0f, true, 0, 2.0f, false);
    addDot(list, {0.5f, 0.5f}, kWhite, "d");
    drawPrimitiveList(list, r.context, false, r.texture, r.bag);
    EXPECT_TRUE(r.bag.attributes().empty());
    EXPECT_EQ(r.backend.launches.size(), 1u);
}

TEST(DrawPrimitiveList, ADestinationThatKeepsItsTextureGetsACopy) {
    Recorded r(1);
    DrawList list(r.region, 1.0f, true, 0, 2.0f, false);
    addDot(list, {0.5f, 0.5f}, kWhite, "d");
    const DeviceTexture* original = r.texture.texture().get();
    drawPrimitiveList(list, r.context, false, r.texture, r.bag);
    ASSERT_EQ(r.backend.launches.size(), 2u);
    const test::RecordedLaunch& copy = r.backend.launches[1];
    EXPECT_EQ(copy.path, "LDiv/texelCopy");
    // The copy reads what the first launch wrote and writes the texture the handle had from the
    // start, so other holders of that texture see the drawing too.
    EXPECT_EQ(copy.textures[0].texture, r.backend.launches[0].textures[1].texture);
    EXPECT_EQ(copy.textures[1].texture, original);
    // The copy's block carries the size of one texel in normalised units, 1 / 64 by 1 / 32.
    EXPECT_FLOAT_EQ(blockField<float>(copy.block, 28), 1.0f / 64.0f);
    EXPECT_FLOAT_EQ(blockField<float>(copy.block, 32), 1.0f / 32.0f);
    EXPECT_EQ(r.texture.texture().get(), original);
}

} // namespace
} // namespace me
