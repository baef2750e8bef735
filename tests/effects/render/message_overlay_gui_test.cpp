/*
 * Runs drawMessageOverlay on fake textures and inspects the image it hands to the passes.
 * RecordingPasses keeps a copy of that image, so the tests can search it for ink after the call
 * and write it out as a PNG. The clip rectangle is checked separately, on plain numbers.
 */
#include "effects/render/frame_state.h"
#include "effects/render/message_overlay.h"
#include "host/call_context.h"
#include "render_fakes.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace me {
namespace {

using test::fakeTexture;
using test::RecordingPasses;

// Reads a pixel as four floats with alpha at index 3, so it fits only images in a four-channel
// float format.
const float* pixelAt(const CpuImage& image, std::int32_t x, std::int32_t y) {
    return reinterpret_cast<const float*>(image.pixelAddress(x, y));
}

// Rows where some pixel has alpha, top row first.
std::vector<std::int32_t> inkedRows(const CpuImage& image) {
    std::vector<std::int32_t> rows;
    const IntRect& r = image.desc().rect;
    for (std::int32_t y = 0; y < r.height; ++y)
        for (std::int32_t x = 0; x < r.width; ++x)
            if (pixelAt(image, x, y)[3] > 0.0f) {
                rows.push_back(y);
                // One inked pixel is enough. Each row is listed once and in rising order, so
                // front() and back() are the highest and lowest inked rows.
                break;
            }
    return rows;
}

// The overlay over a dark grey frame, for looking at.
void writePng(const CpuImage& image, const char* name) {
    const IntRect& r = image.desc().rect;
    juce::Image out(juce::Image::RGB, r.width, r.height, true);
    for (std::int32_t y = 0; y < r.height; ++y)
        for (std::int32_t x = 0; x < r.width; ++x) {
            const float* p = pixelAt(image, x, y);
            // Blends the colour by its alpha over a grey of 0.2. Alpha 0 gives 51, and a channel
            // of 1 at alpha 0.5 gives 0.5 + 0.1 = 0.6, which is 153.
            const auto mix = [&](float c) {
                return juce::uint8(std::clamp(c * p[3] + 0.2f * (1 - p[3]), 0.0f, 1.0f) * 255);
            };
            out.setPixelAt(x, y, juce::Colour(mix(p[0]), mix(p[1]), mix(p[2])));
        }
    const juce::File file =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name);
    // FileOutputStream appends to a file that exists, so a PNG from an earlier run would stay in
    // front of the new one.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(out, stream);
}

struct OverlayFixture : ::testing::Test {
    OverlayFixture() {
        // The context holds a pointer to the fixture's own passes, so every pass the overlay asks
        // for ends up in their log.
        render.passes = &passes;
        render.outputRect = {0, 0, 640, 360};
        render.region0 = {0, 0, 640, 360};
        render.layerRect = {0, 0, 640, 360};
        frame.messages.addItem(u"Device", u"OpenCL 0");
        frame.messages.addItem(u"Frame", u"640 x 360");
        frame.messages.addWideItem(u"Note", u"probe off");
    }
    CallContext context;
    RecordingPasses passes;
    RenderContext render;
    FrameState frame;
};

TEST_F(OverlayFixture, DrawsTheMessagesBottomLeftAndSwaps) {
    TextureHandle output = fakeTexture("out", {0, 0, 640, 360});
    TextureHandle scratch("S", nullptr);
    // Kept only to compare addresses: after the call the scratch handle must hold this very
    // texture and the output a different one.
    const DeviceTexture* original = output.texture().get();
    drawMessageOverlay(context, render, frame, output, scratch);

    ASSERT_EQ(passes.overlays.size(), 1u);
    EXPECT_EQ(passes.overlays[0].textureRect.width, 640);
    EXPECT_EQ(scratch.texture().get(), original);
    ASSERT_TRUE(output.texture());
    EXPECT_EQ(output.texture()->region.height, 360);

    const CpuImage& image = passes.overlayPixels;
    ASSERT_TRUE(image.isAddressable());
    EXPECT_EQ(image.desc().rect.width, 640);
    EXPECT_EQ(image.desc().bottomUp, 1); // as texture rows lie
    const auto rows = inkedRows(image);
    ASSERT_FALSE(rows.empty());
    EXPECT_GT(rows.front(), 360 / 2); // the block sits at the bottom
    // The lowest ink must lie in the last 24 rows, that is at row 336 or below.
    EXPECT_GE(rows.back(), 360 - 24);
    // Left aligned: ink in the left tenth, none in the right half.
    bool left = false, right = false;
    // An inked pixel below x 64 sets left and one from 320 on sets right. Between them, say at x
    // 100, the expression ors false into right and changes nothing.
    for (std::int32_t y : rows)
        for (std::int32_t x = 0; x < 640; ++x)
            if (pixelAt(image, x, y)[3] > 0.0f)
                (x < 64 ? left : right) |= (x < 64 || x >= 320);
    EXPECT_TRUE(left);
    EXPECT_FALSE(right);
    writePng(image, "message-overlay.png");
}

TEST_F(OverlayFixture, AnOutputWithoutHeightGetsNoOverlay) {
    TextureHandle output = fakeTexture("out", {0, 0, 640, 0});
    TextureHandle scratch("S", nullptr);
    // The call has to return before any pass runs, so the log stays empty and the scratch handle
    // gets no texture.
    drawMessageOverlay(context, render, frame, output, scratch);
    EXPECT_TRUE(passes.log.empty());
    EXPECT_FALSE(scratch.texture());
}

TEST_F(OverlayFixture, ClipIsInsideEveryRectangle) {
    // The clip is the overlap of all four rectangles. In the second case x runs from max(10, 0, 0,
    // 5) = 10 to min(610, 640, 500, 645) = 500, giving width 490, and y from 20 to 320. In the
    // third the output ends at 100 and the region starts at 200, so the width becomes 0 instead of
    // -100 while x stays at 200.
    struct Case {
        OutputRegion output, region, layer, texture, clip;
    } cases[] = {
        {{0, 0, 640, 360}, {0, 0, 640, 360}, {0, 0, 640, 360}, {0, 0, 640, 360}, {0, 0, 640, 360}},
        {{10, 0, 600, 360},
         {0, 20, 640, 300},
         {0, 0, 500, 360},
         {5, 5, 640, 360},
         {10, 20, 490, 300}},
        {{0, 0, 100, 100},
         {200, 0, 100, 100},
         {0, 0, 640, 360},
         {0, 0, 640, 360},
         {200, 0, 0, 100}},
    };
    for (const Case& c : cases) {
        render.outputRect = c.output;
        render.region0 = c.region;
        render.layerRect = c.layer;
        const OutputRegion clip = overlayClip(render, c.texture);
        EXPECT_EQ(clip.x, c.clip.x);
        EXPECT_EQ(clip.y, c.clip.y);
        EXPECT_EQ(clip.width, c.clip.width);
        EXPECT_EQ(clip.height, c.clip.height);
    }
}

} // namespace
} // namespace me
