// The text overlay: what it launches, and where the picture lands on PoCL.
#include "../image/pass_pictures.h"
#include "glyph_picture.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/image/pass_arguments.h"
#include "gpu/passes/overlay/text_overlay.h"
#include "recording_backend.h"

#include <cstring>
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace me::test {
namespace {

// Frame and overlay differ in size and the overlay is off centre, so a flipped or swapped
// coordinate changes the result.
constexpr OutputRegion kFrame{0, 0, 20, 16};
const juce::Rectangle<int> kOverlay{2, 1, 12, 9}; // the picture's size, y from the top

// Copies the bytes out because the block is raw storage with no int object at that offset. The
// caller must leave four bytes after the offset.
std::int32_t intAt(const RecordedLaunch& launch, std::size_t offset) {
    std::int32_t v = 0;
    std::memcpy(&v, launch.block.data() + offset, 4);
    return v;
}

// Works on recorded launches, without a device: the first turns the picture's host floats into a
// texture, and the second reads that texture and the frame and writes the output.
TEST(TextOverlay, UnpacksThePictureThenLaysItOverTheFrame) {
    const ErrorScope errors(PendingError::kDrop);
    RecordingBackend backend;
    ShaderTable table;
    registerPassKernels(table, nullptr);
    PassContext context;
    backend.prepare(context, &table);
    TextureHandle frame, output;
    ASSERT_TRUE(createIntermediate(context, frame, "frame", kFrame, 0, 0, 0));
    ASSERT_TRUE(createIntermediate(context, output, "output", kFrame, 0, 0, 0));
    GlyphPicture glyph;
    drawTextOverlayPass(context, glyph, 0, 0, frame, output, kFrame, kOverlay);
    EXPECT_TRUE(currentErrorContext().isClear());

    // The references below index the launches, so a wrong count must stop the test here.
    ASSERT_EQ(backend.launches.size(), 2u);
    const RecordedLaunch& unpack = backend.launches[0];
    EXPECT_EQ(unpack.path, "LDiv/unpackFloat");
    EXPECT_EQ(unpack.block.size(), 32u);
    // The pitch is passed in pixels and is 16, not the width of 12; stepping by the width would
    // shear the rows.
    EXPECT_EQ(intAt(unpack, 28), GlyphPicture::kPitchPixels);
    EXPECT_EQ((std::array{unpack.region.width, unpack.region.height}), (std::array{12, 9}));
    ASSERT_EQ(unpack.textures.size(), 1u);
    EXPECT_EQ(unpack.textures[0].access, TextureBinding::kWritten);
    ASSERT_EQ(unpack.bufferBytes.size(), 1u);
    // 16 bytes per pixel, 16 pixels per row and 9 rows make 2304 bytes, padding included.
    EXPECT_EQ(unpack.bufferBytes[0].size(), std::size_t(16 * 16 * 9)) << "the picture's bytes";

    const RecordedLaunch& overlay = backend.launches[1];
    EXPECT_EQ(overlay.path, "LBle/overlay");
    EXPECT_EQ(overlay.block.size(), 44u);
    // The rectangle counts y from the top but the launch counts from the bottom: the overlay ends
    // 1 + 9 = 10 rows down, so its lowest row is 16 - 10 = 6.
    EXPECT_EQ((std::array{intAt(overlay, 28), intAt(overlay, 32), intAt(overlay, 36),
                          intAt(overlay, 40)}),
              (std::array{2, 6, 12, 9}));
    ASSERT_EQ(overlay.textures.size(), 3u);
    EXPECT_EQ(overlay.textures[0].name, "frame");
    // Comparing the texture itself ties the two launches together: what the first writes is what
    // the second lays over the frame.
    EXPECT_EQ(overlay.textures[1].texture, unpack.textures[0].texture) << "the uploaded picture";
    EXPECT_EQ(overlay.textures[2].name, "output");
    EXPECT_EQ(overlay.textures[2].access, TextureBinding::kWritten);
}

TEST(TextOverlayOnPocl, PutsThePicturesTopRowOnTheFramesSecondRowFromTheTop) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const Picture frame = asymmetricPattern(20, 16);
    TextureHandle frameTexture = uploadedPicture(context, frame);
    // Alignment 0 puts the glyph at (0, 0) of its picture, and 2 puts it at (7, 2), against the
    // opposite corner.
    for (const std::uint32_t align : {0u, 2u}) {
        SCOPED_TRACE(align);
        GlyphPicture glyph;
        const Picture out = runTwice(context, kFrame, [&](TextureHandle& target) {
            drawTextOverlayPass(context, glyph, align, align, frameTexture, target, kFrame,
                                kOverlay);
        });
        // Texture row y is row 15 - y from the top; the overlay starts at row 1 from the top.
        const Picture expected = eachPixel(20, 16, [&](int x, int y) {
            // Turns a frame texel into a picture pixel: texel (2, 14) gives (0, 0), the picture's
            // top-left, and row 6 gives 8, its last row.
            const int px = x - 2, py = 15 - y - 1;
            if (px < 0 || px >= 12 || py < 0 || py >= 9)
                return frame.at(x, y);
            const auto p = glyph.at(px, py);
            // The glyph's alpha is either 0 or 1, so the expected result is a plain choice between
            // picture and frame, with no blending to model.
            return p[3] == 1 ? Texel{p[0], p[1], p[2], p[3]} : frame.at(x, y);
        });
        // The tolerance is 0, because a texel is either white or the frame's own value.
        expectRegion(out, expected, kFrame, 0, kSentinelValue);
        // The F's top-left corner: picture (left, top) on frame row 1 + top from the top.
        EXPECT_EQ(out.at(2 + glyph.left, 14 - glyph.top), (Texel{1, 1, 1, 1}));
    }
}

} // namespace
} // namespace me::test
