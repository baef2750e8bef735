/*
 * Follows images through the upload queue on a recording context: an item is queued with its
 * target, and run then creates the target, unpacks the image into a staging texture and copies
 * that into place, or just clears the target when there is nothing to stage. The tests read the
 * recorded launches, textures and allocations to check this path, its reuse of scratch memory and
 * its stop on an error. A last test covers how an item stores its scale.
 */
#include "../transfer/recorded_passes.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/upload/texture_upload_queue.h"
#include "host/call_context.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/values/vector_math.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace me {
namespace {

using test::fieldAt;
using test::RecordedPasses;

// Binds the buffer to host memory holding an image of the rectangle and pixel type.
struct HostPixels {
    // The buffer is handed a bare pointer into bytes, so this object should outlive the run.
    // Binding a second image through it would resize the same vector and could move the first
    // one's memory; use one HostPixels for each image.
    void bind(ImageBuffer& buffer, IntRect rect, std::int32_t type, bool bottomUp,
              std::int32_t state = ImageBuffer::kReady) {
        // Rows are packed without padding, so the pitch in pixels equals the width.
        const std::uint64_t rowBytes = bytesPerPixelOf(type) * std::uint64_t(rect.width);
        const ImageDesc desc(type, 1, rowBytes, 0, rect, {}, bottomUp ? 1 : 0, state);
        bytes.assign(desc.totalBytes + 16, 0); // never empty: an empty image still has memory
        buffer.bindHostMemory(desc, bytes.data());
    }
    std::vector<unsigned char> bytes;
};

struct Upload : RecordedPasses {
    // The output region that targets get by default; its height of 100 differs from its width, so
    // swapped sides would show.
    Upload() { context.outputRect = {0, 0, 50, 100}; }
    const test::RecordingTexture* texture(std::size_t made) const {
        return made < backend.textures.size() ? backend.textures[made].lock().get() : nullptr;
    }
    CallContext call;
    TextureUploadQueue queue;
    TextureHandle target;
    HostPixels pixels;
};

// A 20 x 10 image at the region's top-left corner: bottom-up it lands at row 90 of the
// 100-row region (rows count from the bottom), top-down at row 0. Texel reads only for a
// linearly filtered image that the host did not mark.
TEST(TextureUploadQueue, StagesAnImageAndCopiesItIntoPlace) {
    struct Case {
        bool bottomUp;
        std::int32_t filter, state;
        std::int32_t row;
        std::uint32_t texel;
    };
    // Bottom-up, the row is 100 - 0 - 10 = 90. The last two cases each drop one condition for
    // texel reads: the third marks the image, the fourth turns the linear filter off.
    const Case cases[] = {{true, 1, ImageBuffer::kReady, 90, 1},
                          {false, 1, ImageBuffer::kReady, 0, 1},
                          {true, 1, ImageBuffer::kMarked, 90, 0},
                          {false, 0, ImageBuffer::kReady, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bottomUp " << c.bottomUp << " filter " << c.filter
                                        << " state " << c.state);
        // A new fixture for each case, so launches and textures count from zero.
        Upload u;
        u.pixels.bind(u.context.frame0, {0, 0, 20, 10}, pixel::kByte, c.bottomUp, c.state);
        u.queue.addFrameImage(u.call, u.context, kOne, c.filter, 2, 3, u.target);
        u.queue.run(u.context);
        EXPECT_TRUE(currentErrorContext().isClear());
        EXPECT_TRUE(u.queue.done());
        EXPECT_TRUE(u.queue.items().empty());

        ASSERT_EQ(u.backend.launches.size(), 2u);
        const test::RecordedLaunch& unpack = u.backend.launches[0];
        const test::RecordedLaunch& copy = u.backend.launches[1];
        EXPECT_EQ(unpack.path, "LDiv/unpackUint");
        EXPECT_EQ(unpack.region.width, 20);
        // The pitch is in pixels, not bytes.
        EXPECT_EQ(fieldAt<std::int32_t>(unpack.block, 28), 20);
        EXPECT_EQ(copy.path, "LPPo/regionCopy");
        EXPECT_EQ(copy.region.height, 100);
        // Offsets in the region copy block: 32 is the source's y, 36 its width, 44 the texel flag,
        // 60 top-down, 64 the scale flag, 68 the last flag.
        EXPECT_EQ(fieldAt<std::int32_t>(copy.block, 32), c.row);
        EXPECT_EQ(fieldAt<std::int32_t>(copy.block, 36), 20);
        EXPECT_EQ(fieldAt<std::uint32_t>(copy.block, 44), c.texel);
        EXPECT_EQ(fieldAt<std::uint32_t>(copy.block, 60), c.bottomUp ? 0u : 1u);
        // A scale of kOne leaves scaling off.
        EXPECT_EQ(fieldAt<std::uint32_t>(copy.block, 64), 0u);
        // With the last flag set, the copy itself zeroes the launch region around the image, which
        // is why no clear pass is launched before it.
        EXPECT_EQ(fieldAt<std::uint32_t>(copy.block, 68), 1u);

        // The target over the output region with the item's settings; the staging texture over
        // the image, sampled nearest, unpacked into, copied from, and gone afterwards.
        const DeviceTexture* target = u.target.texture().get();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->name, TextureUploadQueue::kFrameName0);
        EXPECT_EQ(target->region.height, 100);
        EXPECT_EQ(target->filter, c.filter);
        EXPECT_EQ(target->addressModeY, 3);
        ASSERT_EQ(u.backend.textures.size(), 2u);
        // The target is made first and the staging texture second. The backend holds weak
        // references, so an expired one proves that the queue let the texture go.
        EXPECT_TRUE(u.backend.textures[1].expired());
        ASSERT_EQ(copy.textures.size(), 2u);
        EXPECT_EQ(copy.textures[0].name, "s.frameImage");
        // Compare the addresses only: the staging texture is already gone, so this pointer must
        // not be followed.
        EXPECT_EQ(copy.textures[0].texture, unpack.textures[0].texture);
        EXPECT_EQ(copy.textures[1].texture, target);
    }
}

// A missing image, an image without pixels and a layer the render does not hold all leave the
// target cleared over its region, with no staging texture and nothing copied.
TEST(TextureUploadQueue, AnImageWithNothingToStageLeavesAClearedTarget) {
    enum Source { kNoMemory, kMissingState, kNoPixels, kUnknownLayer };
    struct Case {
        Source source;
        OutputRegion region;
    };
    const Case cases[] = {{kNoMemory, {0, 0, 50, 100}},
                          {kMissingState, {0, 0, 50, 100}},
                          {kNoPixels, {4, 6, 1, 5}},
                          {kUnknownLayer, {0, 0, 50, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.source));
        Upload u;
        // Layer 7 is present in every case, so asking for layer 8 tests a lookup that fails beside
        // a layer that exists.
        u.context.inputs.emplace(7, ImageBuffer(ImageBuffer::kMissingLayer));
        switch (c.source) {
        case kNoMemory:
            u.queue.addFrameImage(u.call, u.context, kOne, 0, 0, 0, u.target);
            break;
        case kMissingState:
            // The memory is there and has pixels; the state alone makes the image count as
            // missing.
            u.pixels.bind(u.context.frame0, {0, 0, 8, 8}, pixel::kFloat, true,
                          ImageBuffer::kMissing);
            u.queue.addFrameImage(u.call, u.context, kOne, 0, 0, 0, u.target);
            break;
        case kNoPixels: // its own rectangle, with the empty side counted as one pixel
            // A width of 0 becomes 1 while x, y and the height stay, giving {4, 6, 1, 5}.
            u.pixels.bind(u.context.inputs.at(7), {4, 6, 0, 5}, pixel::kFloat, true);
            u.queue.addLayerImage(u.call, u.context, 7, "layer", kOne, 0, 0, 0, u.target,
                                  UploadItem::kImageRegion);
            break;
        case kUnknownLayer:
            u.queue.addLayerImage(u.call, u.context, 8, "layer", kOne, 0, 0, 0, u.target,
                                  UploadItem::kOutputRegion);
            // An unknown layer still queues an item, pointing at a missing-layer buffer that is
            // not layer 7's, so its target gets made and cleared like the others.
            EXPECT_EQ(u.queue.items()[0].image->kind, ImageBuffer::kMissingLayer);
            EXPECT_NE(u.queue.items()[0].image, &u.context.inputs.at(7));
            break;
        }
        u.queue.run(u.context);
        EXPECT_TRUE(currentErrorContext().isClear());
        // One texture means the target alone, with no staging texture.
        ASSERT_EQ(u.backend.textures.size(), 1u);
        ASSERT_NE(u.target.texture(), nullptr);
        const OutputRegion& made = u.target.texture()->region;
        EXPECT_EQ(made.x, c.region.x);
        EXPECT_EQ(made.y, c.region.y);
        EXPECT_EQ(made.width, c.region.width);
        EXPECT_EQ(made.height, c.region.height);
        ASSERT_EQ(u.backend.launches.size(), 1u);
        EXPECT_EQ(u.backend.launches[0].path, "LDiv/clear");
        EXPECT_EQ(u.backend.launches[0].region.width, c.region.width);
        EXPECT_EQ(u.backend.launches[0].textures[0].texture, u.target.texture().get());
    }
}

// Host images pass through one scratch block that the queue reuses; an image in device
// memory is unpacked where it is.
TEST(TextureUploadQueue, StagesHostImagesInOneScratchAndDeviceImagesInPlace) {
    Upload u;
    u.pixels.bind(u.context.frame0, {0, 0, 8, 8}, pixel::kFloat, true);
    HostPixels second;
    second.bind(u.context.frame1, {0, 0, 8, 8}, pixel::kFloat, true);
    TextureHandle target1;
    u.queue.addFramePair(u.call, u.context, kOne, 0, 0, 0, u.target, target1);
    ASSERT_EQ(u.queue.items().size(), 2u);
    // Items point at the context's own buffers, so those must stay in place until the queue has
    // run.
    EXPECT_EQ(u.queue.items()[1].image, &u.context.frame1);
    EXPECT_EQ(u.queue.items()[1].name, TextureUploadQueue::kFrameName1);
    auto& device = static_cast<test::RecordingDevice&>(*u.context.device);
    // Counted after queueing, so the difference is what run itself allocates.
    const std::int32_t before = device.allocations;
    u.queue.run(u.context);
    // Each image takes 8 * 8 * 16 = 1024 bytes, so the block allocated for the first also fits the
    // second.
    EXPECT_EQ(device.allocations, before + 1);
    // An unpack and a copy for each of the two images.
    EXPECT_EQ(u.backend.launches.size(), 4u);
    EXPECT_NE(target1.texture(), nullptr);

    Upload d;
    OwnedMemoryRef block;
    ASSERT_TRUE(d.context.allocateMemory(8 * 8 * 16, block, AllocOptions().forDevice()));
    const ImageDesc desc(pixel::kFloat, 1, 8 * 16, 0, {0, 0, 8, 8}, {}, 1, 0);
    d.context.frame0.bindBlock(desc, block.blockHandle(), kDeviceMemory, *d.context.device);
    auto& deviceD = static_cast<test::RecordingDevice&>(*d.context.device);
    // Taken after the image's own block was allocated, which must not count against the queue.
    const std::int32_t beforeD = deviceD.allocations;
    d.queue.addFrameImage(d.call, d.context, kOne, 0, 0, 0, d.target);
    d.queue.run(d.context);
    EXPECT_EQ(deviceD.allocations, beforeD);
    EXPECT_EQ(d.backend.launches.size(), 2u);
}

TEST(TextureUploadQueue, AnErrorStopsTheQueueAndDropsTheRest) {
    Upload u;
    TextureHandle second;
    u.queue.addFrameImage(u.call, u.context, kOne, 0, 0, 0, u.target);
    u.queue.addFrameImage(u.call, u.context, kOne, 0, 0, 0, second);
    // Set after both items are queued: targets are created in run, so that is where the failure
    // strikes.
    u.backend.failTextureCreate = true;
    u.queue.run(u.context);
    EXPECT_FALSE(currentErrorContext().isClear());
    // The failed attempt is recorded too. A count of one shows that the second item never got as
    // far as creating its target.
    EXPECT_EQ(u.backend.textures.size(), 1u);
    EXPECT_TRUE(u.backend.launches.empty());
    EXPECT_TRUE(u.queue.items().empty());
    EXPECT_TRUE(u.queue.done());
}

TEST(UploadItem, TakesTheVersionFactorForTheShiftScale) {
    CallContext call;
    call.setParamVersion(Version(5, 3, 0));
    const ImageBuffer image(ImageBuffer::kInput);
    TextureHandle target;
    struct Case {
        float scale, stored;
        bool enabled;
    };
    // kOne switches scaling off and an ordinary factor is stored as given. kShift is a marker: the
    // item replaces it with the factor for the version set on the call.
    const Case cases[] = {{kOne, kOne, false},
                          {0.25f, 0.25f, true},
                          {kShift, versionDependentFactor(Version(5, 3, 0)), true}};
    for (const Case& c : cases) {
        const UploadItem item(call, image, "t", c.scale, 1, 2, 3, 0, target);
        EXPECT_EQ(item.scale, c.stored) << c.scale;
        EXPECT_EQ(item.scaleEnabled, c.enabled) << c.scale;
    }
    // The factor must differ between these versions, or the kShift case could not tell whether the
    // call's version was used.
    EXPECT_NE(versionDependentFactor(Version(5, 3, 0)), versionDependentFactor(Version(5, 2, 0)));
}

} // namespace
} // namespace me
