/*
 * Checks how an image buffer reports its state, offers its pixels to the host and copies from
 * another buffer. Buffers are bound either to plain host arrays or to blocks of a recording device
 * whose bytes the test can read. A host view uses host memory in place, and otherwise copies into
 * a scratch block that later calls can reuse.
 */
#include "gpu/passes/core/image_buffer.h"
#include "gpu/passes/core/pass_context.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace me {
namespace {

// 3 x 2 float pixels, rows `pitch` bytes apart.
ImageDesc floatImage(std::uint64_t pitch) {
    // A pixel is 16 bytes, so a pitch of 48 is packed and a pitch of 64 leaves 16 bytes of padding
    // between rows.
    return ImageDesc(0, 1, pitch, 0, {0, 0, 3, 2}, {}, 1, 0);
}

struct Recorded {
    Recorded() { backend.prepare(context, nullptr); }
    // A block of the recording device bound into the buffer, filled with 0, 1, 2, ...
    void bindDeviceBlock(ImageBuffer& buffer, const ImageDesc& desc, std::int32_t kind) {
        ASSERT_TRUE(
            context.allocateMemory(desc.totalBytes, block, AllocOptions().forDeviceWithFallback()));
        std::iota(block.data(), block.data() + block.size(), 0);
        buffer.bindBlock(desc, block.blockHandle(), kind, *context.device);
    }
    // Declared first and so destroyed last, which lets it drop errors raised while the other
    // members go away.
    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    PassContext context;
    OwnedMemoryRef block;
};

TEST(ImageBuffer, PairsPickTheFirstWithMemory) {
    unsigned char pixels[96] = {};
    ImageBuffer empty(0), alsoEmpty(1), full(0), alsoFull(1);
    full.bindHostMemory(floatImage(48), pixels);
    alsoFull.bindHostMemory(floatImage(48), pixels);
    // With neither filled the second is returned, so the result of pick can still be empty.
    EXPECT_EQ(&ImageBuffer::pick(empty, alsoEmpty), &alsoEmpty);
    EXPECT_EQ(&ImageBuffer::pick(full, alsoEmpty), &full);
    // State 1 means the first has no memory, whatever the second holds; 0 means both have it and 2
    // only the first.
    EXPECT_EQ(ImageBuffer::pairState(empty, alsoFull), 1);
    EXPECT_EQ(ImageBuffer::pairState(empty, alsoEmpty), 1);
    EXPECT_EQ(ImageBuffer::pairState(full, alsoFull), 0);
    EXPECT_EQ(ImageBuffer::pairState(full, alsoEmpty), 2);

    full.setState(ImageBuffer::kMarked);
    EXPECT_TRUE(full.isMarked());
    EXPECT_FALSE(full.isReady());
    EXPECT_TRUE(empty.isMissing());
    // Release resets the geometry along with the memory, and the ratio goes back to 1, not 0.
    full.release();
    EXPECT_TRUE(full.isEmpty());
    EXPECT_EQ(full.geometry.state, 0);
    EXPECT_EQ(full.geometry.ratio.value, 1.0f);
    EXPECT_EQ(full.geometry.ratio.num, 1);
    EXPECT_EQ(full.kind, 0);
}

TEST(ImageBuffer, HostViewOfHostMemoryIsTheBufferItself) {
    Recorded r;
    std::vector<unsigned char> pixels(96);
    ImageBuffer buffer(0);
    buffer.bindHostMemory(floatImage(48), pixels.data());
    GpuImage view;
    OwnedMemoryRef scratch;
    ASSERT_TRUE(buffer.hostView(r.context, view, scratch));
    EXPECT_EQ(view.memory.address(), pixels.data());
    // Nothing was copied, so the scratch was never allocated.
    EXPECT_FALSE(scratch.blockHandle());
}

TEST(ImageBuffer, HostViewOfDeviceMemoryCopiesIntoHostScratchAndReusesIt) {
    Recorded r;
    ImageBuffer buffer(2);
    r.bindDeviceBlock(buffer, floatImage(64), kDeviceMemory);
    // A scratch of device memory, though large enough, is not a host view.
    OwnedMemoryRef scratch;
    ASSERT_TRUE(r.context.allocateMemory(4096, scratch, AllocOptions().forDevice()));
    GpuImage view;
    ASSERT_TRUE(buffer.hostView(r.context, view, scratch));
    EXPECT_EQ(scratch.kind(), kHostMemory);
    EXPECT_EQ(view.memory.blockHandle(), scratch.blockHandle());
    EXPECT_EQ(view.desc.rowBytes, 64u);
    // The pitch is kept, so the image spans 64 + 48 = 112 bytes: one padded row, then the pixels
    // of the last.
    EXPECT_TRUE(std::equal(r.block.data(), r.block.data() + 112, scratch.data()));

    void* const reused = scratch.blockHandle();
    // The scratch is now host memory and large enough, so the same block serves again.
    ASSERT_TRUE(buffer.hostView(r.context, view, scratch));
    EXPECT_EQ(scratch.blockHandle(), reused);
}

TEST(ImageBuffer, CopyFromMovesRowsBetweenPitches) {
    Recorded r;
    ImageBuffer source(0);
    r.bindDeviceBlock(source, floatImage(64), kDeviceMemory);
    // The source bytes compared below run from 0 to 111, so a leftover 0xee (238) cannot pass for
    // a copied one.
    std::vector<unsigned char> pixels(96, 0xee);
    ImageBuffer destination(2);
    destination.bindHostMemory(floatImage(48), pixels.data());
    destination.copyFrom(r.context, source);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 48, r.block.data()));
    // The second row starts at byte 48 in the packed destination but at byte 64 in the source.
    EXPECT_TRUE(std::equal(pixels.begin() + 48, pixels.end(), r.block.data() + 64));
}

} // namespace
} // namespace me
