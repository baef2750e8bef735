#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/transfer/image_texture_transfer.h"
#include "recorded_passes.h"

#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

using test::fieldAt;
using test::RecordedPasses;

struct Transfer : RecordedPasses {
    Transfer() { EXPECT_TRUE(texture.create(context, "tex", {0, 0, 8, 4}, 0, 0, 0)); }
    void bindHost(IntRect rect, std::int32_t type) {
        const ImageDesc desc(type, 1, bytesPerPixelOf(type) * std::uint64_t(rect.width) + 32, 0,
                             rect, {}, 1, 0);
        bytes.assign(desc.totalBytes, 0);
        image.bindHostMemory(desc, bytes.data());
    }
    std::int32_t allocations() const {
        return static_cast<test::RecordingDevice&>(*context.device).allocations;
    }
    TextureHandle texture;
    ImageBuffer image{ImageBuffer::kOutput};
    std::vector<unsigned char> bytes;
};

// Packs in the buffer's own pixel type, into a dense temporary, over no more than the texture
// holds; a texture of the buffer's float or half type that fits is read without a pass.
TEST(ReadTexture, PacksUnlessTheTextureFitsTheBuffersOwnType) {
    struct Case {
        IntRect rect;
        std::int32_t type;
        const char* pack; // null: read directly
        std::int32_t width, height;
    };
    const Case cases[] = {{{0, 0, 8, 4}, pixel::kFloat, nullptr, 0, 0},
                          {{2, 1, 10, 6}, pixel::kFloat, nullptr, 0, 0},
                          {{0, 0, 8, 4}, pixel::kByte, "LDiv/packUint", 8, 4},
                          {{0, 0, 8, 4}, pixel::kHalf, "LDiv/packHalf", 8, 4},
                          {{3, 2, 5, 3}, pixel::kFloat, "LDiv/packFloat", 5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.rect.width << "x" << c.rect.height);
        Transfer t;
        t.bindHost(c.rect, c.type);
        readTexture(t.image, t.context, t.texture);
        EXPECT_TRUE(currentErrorContext().isClear());
        if (!c.pack) {
            EXPECT_TRUE(t.backend.launches.empty());
            continue;
        }
        ASSERT_EQ(t.backend.launches.size(), 1u);
        const test::RecordedLaunch& launch = t.backend.launches[0];
        EXPECT_EQ(launch.path, c.pack);
        EXPECT_EQ(launch.region.x, c.rect.x);
        EXPECT_EQ(launch.region.width, c.width);
        EXPECT_EQ(launch.region.height, c.height);
        EXPECT_EQ(fieldAt<std::int32_t>(launch.block, 28), c.rect.width);
    }
}

TEST(ReadTexture, DoesNothingWithoutATexture) {
    Transfer t;
    t.bindHost({0, 0, 8, 4}, pixel::kByte);
    TextureHandle none;
    readTexture(t.image, t.context, none);
    EXPECT_TRUE(t.backend.launches.empty());
}

// Host pixels go through the scratch, which is kept while it is large enough and reachable by
// the device; a host view's scratch in plain host memory is replaced.
TEST(WriteTexture, StagesHostPixelsInAScratchTheDeviceReaches) {
    Transfer t;
    t.bindHost({0, 0, 8, 4}, pixel::kHalf);
    OwnedMemoryRef scratch;
    const std::int32_t start = t.allocations();
    writeTexture(t.image, t.context, t.texture, scratch);
    writeTexture(t.image, t.context, t.texture, scratch);
    EXPECT_EQ(t.allocations(), start + 1);
    EXPECT_NE(scratch.kind(), kHostMemory);
    ASSERT_EQ(t.backend.launches.size(), 2u);
    EXPECT_EQ(t.backend.launches[0].path, "LDiv/unpackHalf");
    EXPECT_EQ(fieldAt<std::int32_t>(t.backend.launches[0].block, 28), 12);

    OwnedMemoryRef hostScratch;
    ASSERT_TRUE(t.context.allocateMemory(4096, hostScratch, AllocOptions().reset()));
    writeTexture(t.image, t.context, t.texture, hostScratch);
    EXPECT_NE(hostScratch.kind(), kHostMemory);
    EXPECT_EQ(t.backend.launches.size(), 3u);
}

} // namespace
} // namespace me
