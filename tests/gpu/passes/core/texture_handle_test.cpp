/*
 * Checks how TextureHandle::create lays out, fails and refuses textures, against a recording
 * back-end instead of a device. Each test builds its own Recorded, whose constructor has the
 * back-end prepare the context that create is then given; the outcome is read from the handle, the
 * back-end's records and the error context.
 */
#include "gpu/passes/core/texture_handle.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <gtest/gtest.h>

namespace me {
namespace {

struct Recorded {
    Recorded() { backend.prepare(context, nullptr); }
    // Declared first, so it opens before the back-end is prepared and closes after the back-end
    // and context are gone.
    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    PassContext context;
};

TEST(TextureHandleCreate, LaysTheTextureOutForTheDeviceAlignment) {
    Recorded r;
    TextureHandle handle;
    ASSERT_TRUE(handle.create(r.context, "t", {2, 3, 100, 50}, 1, 2, 3));
    const DeviceTexture& t = *handle.texture();
    // 100 pixels of 16 bytes make 1600; the pitch rounds that up to 7 * 256 = 1792, or 112 pixels,
    // and 50 such rows are 89600 bytes.
    EXPECT_EQ(t.rowBytes, 1600u);
    EXPECT_EQ(t.pitch, 1792u);
    EXPECT_EQ(t.pitchPixels, 112u);
    EXPECT_EQ(t.totalBytes, 89600u);
    EXPECT_EQ(t.name, "t");
    EXPECT_EQ(t.filter, 1);
    EXPECT_EQ(t.addressModeY, 3);
}

TEST(TextureHandleCreate, AFailedCreateReleasesWhatItMadeAndKeepsItsError) {
    Recorded r;
    r.backend.failTextureCreate = true;
    TextureHandle handle;
    EXPECT_FALSE(handle.create(r.context, "t", {0, 0, 8, 8}, 0, 0, 0));
    EXPECT_FALSE(handle.texture());
    EXPECT_EQ(r.backend.textureReleases, 1);
    EXPECT_EQ(currentErrorContext().top().code, 1u); // the back-end's own report
}

TEST(TextureHandleCreate, ANegativeSideMakesNoTexture) {
    Recorded r;
    for (const OutputRegion region : {OutputRegion{0, 0, -1, 8}, OutputRegion{0, 0, 8, -1}}) {
        TextureHandle handle;
        EXPECT_FALSE(handle.create(r.context, "t", region, 0, 0, 0));
        EXPECT_FALSE(handle.texture());
    }
    EXPECT_TRUE(r.backend.textures.empty());
    EXPECT_TRUE(currentErrorContext().isClear());
}

} // namespace
} // namespace me
