/*
 * Runs the primitive-list kernel on PoCL and compares the pixels with a CPU reference, with
 * corners worked out by the primitive, or with a sentinel. drawOnPocl is the common path: it makes
 * a texture, fills it with the input, calls drawPrimitiveList and reads the same handle back. One
 * test launches the kernel by hand instead, since it needs an unknown type in the cells and a
 * region smaller than its textures. Pixels are four floats with blue first and red at index 2, and
 * row 0 is at the bottom.
 */
#include "../pass_test_util.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/draw/draw_builders.h"
#include "gpu/passes/draw/draw_primitive_list.h"
#include "pocl_pass_fixture.h"
#include "primitive_list_reference.h"
#include "runtime/errors/error_context.h"
#include "runtime/values/property_bag.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace me {
namespace {

constexpr DrawColour kRed{1.0f, 0.1f, 0.0f, 1.0f};
constexpr DrawColour kGreen{0.2f, 0.9f, 0.3f, 0.8f};
constexpr DrawColour kBlue{0.1f, 0.3f, 1.0f, 0.6f};
constexpr DrawColour kYellow{1.0f, 0.9f, 0.1f, 1.0f};

// The reference needs the same constants as the kernel, so they are taken from the list itself;
// the last one counts stored primitives, shadow copies included.
test::ListSettings settingsOf(const DrawList& list) {
    return {list.region().width, list.region().height,
            list.aspect(),       list.lineUnit(),
            list.halfLineUnit(), list.inverseLineUnit(),
            list.softness(),     static_cast<std::int32_t>(list.primitives().size())};
}

// An asymmetric input: its channels vary along x, y and both.
std::vector<float> inputPattern(int width, int height) {
    std::vector<float> pixels(std::size_t(4 * width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float* p = &pixels[std::size_t(4 * (x + width * y))];
            // Steps of 1/8, 1/4 and 1/16 are exact in half floats, so storing the input adds no
            // rounding error. At x = 9, y = 5 the pixel is (0.125, 0.25, 0.875, 0.5).
            p[0] = float(x % 8) / 8.0f;
            p[1] = float(y % 4) / 4.0f;
            p[2] = float((x + y) % 16) / 16.0f;
            p[3] = 0.5f;
        }
    return pixels;
}

// Every primitive type, with shadows, fitted to a small region.
void addEveryPrimitive(DrawList& list) {
    addMarker(list, {0.15f, 0.8f}, 20.0, kYellow, false, "marker");
    addLine(list, {0.05f, 0.1f}, {0.6f, 0.4f}, kRed, false, "line");
    addLine(list, {0.05f, 0.95f}, {0.95f, 0.9f}, kGreen, true, "dashed");
    addDisc(list, {0.8f, 0.75f}, 0.2f, kBlue, false, "disc");
    addDot(list, {0.3f, 0.55f}, kRed, "dot");
    addRotatedRect(list, {0.55f, 0.5f}, {0.3f, 0.35f}, 1.2f, {0.5f, 0.5f}, 25.0f, {0.55f, 0.5f},
                   {0.5f, 0.0f, 0.25f, 1.0f}, 0.4f, kGreen, false, "rect");
    // ease lives only until this helper returns while the list goes on, so the samples have to be
    // taken inside addSegment.
    const SampleEasing ease = [](float t) { return t * t; };
    addSegment(list, {0.1f, 0.3f}, {0.8f, 0.15f}, 5, &ease, kYellow, false, "segment");
    addRing(list, {0.85f, 0.3f}, kBlue, "ring");
    addBox(list, {0.3f, 0.25f}, {0.15f, 0.2f}, 0.5f, 1, kRed, false, "box");
}

// Draws the list over the pattern on PoCL: the pixels read back as floats.
std::vector<float> drawOnPocl(test::PoclPassContext& context, const DrawList& list,
                              const std::vector<float>& input) {
    const OutputRegion& region = list.region();
    TextureHandle texture;
    EXPECT_TRUE(texture.create(context, "frame", region, 0, 0, 0));
    EXPECT_TRUE(test::fillTexels(context, texture, input));
    PropertyBag bag;
    drawPrimitiveList(list, context, false, texture, bag);
    EXPECT_TRUE(currentErrorContext().isClear());
    // With filter 0 the call puts the drawn texture into the handle, so this reads the result and
    // not the input.
    return test::readTexels(context, texture);
}

TEST(PrimitiveListKernel, MatchesTheReferenceForEveryTypeAtBothPixelTypes) {
    for (const std::int32_t pixelType : {0, 1}) {
        SCOPED_TRACE(pixelType);
        ME_REQUIRE_POCL_CONTEXT(context, pixelType);
        // Odd, unequal sides bring out a mix-up of x with y or of row width with row pitch.
        const OutputRegion region{0, 0, 61, 37};
        DrawList list(region, 1.0f, true, 0, 2.0f, true);
        addEveryPrimitive(list);
        const std::vector<float> input = inputPattern(61, 37);
        const std::vector<float> drawn = drawOnPocl(context, list, input);
        ASSERT_EQ(drawn.size(), input.size());

        DrawCells cells;
        list.serialise(cells);
        // The reference reads the same cells as the kernel, so this compares the drawing alone; a
        // wrongly serialised cell would mislead both alike.
        const std::vector<float> floats = test::cellFloats(cells);
        const test::ListSettings k = settingsOf(list);
        // Halves keep 11 bits; the input was exact in them.
        const float tolerance = pixelType == 0 ? 1e-4f : 2e-3f;
        int changed = 0, mismatched = 0;
        for (int y = 0; y < 37; ++y)
            for (int x = 0; x < 61; ++x) {
                const std::size_t i = std::size_t(4 * (x + 61 * y));
                const test::Texel in{input[i], input[i + 1], input[i + 2], input[i + 3]};
                const test::Texel want = test::drawnPixel(k, floats, x, y, in);
                changed += want != in;
                // The first five differences are printed but all are counted, because the
                // tolerance test comes before the increment in the && chain.
                for (int c = 0; c < 4; ++c)
                    if (std::fabs(drawn[i + std::size_t(c)] - want[std::size_t(c)]) > tolerance &&
                        ++mismatched <= 5)
                        ADD_FAILURE()
                            << "pixel " << x << ", " << y << " channel " << c << ": "
                            << drawn[i + std::size_t(c)] << " for " << want[std::size_t(c)];
            }
        EXPECT_EQ(mismatched, 0);
        // Without this, a list that draws nothing could match its reference. More than 564 of the
        // 2257 pixels must differ from the input.
        EXPECT_GT(changed, 61 * 37 / 4) << "the list covers much of the region";
    }
}

TEST(PrimitiveListKernel, WritesOnlyInsideItsRegionAndStopsAtAnUnknownType) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const OutputRegion big{0, 0, 23, 19};
    TextureHandle input, output;
    ASSERT_TRUE(input.create(context, "in", big, 0, 0, 0));
    ASSERT_TRUE(output.create(context, "out", big, 0, 0, 0));
    ASSERT_TRUE(test::fillTexture(input, std::vector<float>(4 * 23 * 19, 0.0f)));
    // No colour drawn here contains -7, so a pixel that still holds it was not written.
    const std::vector<float> sentinel(4 * 23 * 19, -7.0f);
    ASSERT_TRUE(test::fillTexture(output, sentinel));

    // A box filling the region, an unknown type, then a second box that must not be drawn.
    const OutputRegion region{0, 0, 17, 11};
    DrawList list(region, 1.0f, true, 0, 2.0f, false);
    addBox(list, {0.5f, 0.5f}, {2.0f, 2.0f}, 1.0f, 0, kRed, false, "a");
    DrawCells cells;
    list.serialise(cells);
    // The known types run from 1 to 7, so 9 is unknown. With its 11 zeros it is as long as a box,
    // 12 cells, so a kernel that merely skipped that length would go on to the blue box and show
    // it in channel 0.
    cells.push_back(std::bit_cast<DrawCell>(9.0f));
    cells.resize(cells.size() + 11, 0);
    BoxPrimitive(list.aspect(), {0.5f, 0.5f}, {2.0f, 2.0f}, 1.0f, 0.0f, kBlue, false, {}, "b")
        .appendCells(cells);

    unsigned char block[kPrimitiveListBlockBytes] = {};
    const float fields[5] = {list.aspect(), list.lineUnit(), list.halfLineUnit(),
                             list.inverseLineUnit(), list.softness()};
    // These are the offsets drawPrimitiveList uses: five floats from byte 28 and the count at 48.
    // The count is 3 because the unknown entry counts too; with a lower one the loop could end
    // before the blue box without the type having stopped it.
    std::memcpy(block + 28, fields, sizeof fields);
    const std::int32_t count = 3;
    std::memcpy(block + 48, &count, 4);
    OwnedMemoryRef buffer;
    ASSERT_TRUE(context.allocateMemory(cells.size() * 4, buffer, AllocOptions().forDevice()));
    context.copyMemory(buffer, wordsHostView(cells), CopyRegion());
    const TextureBinding textures[] = {{TextureBinding::kRead, &input, false},
                                       {TextureBinding::kWritten, &output, false}};
    const BufferBinding buffers[] = {{&buffer, false}};
    // The textures are 23 by 19 but the region passed is 17 by 11, so a kernel that took its
    // bounds from the texture would overwrite the sentinel.
    context.shaderTable->entry(kPrimitiveListEntry)
        .execute(context, block, sizeof block, textures, buffers, region, 0.0f);
    ASSERT_TRUE(currentErrorContext().isClear());

    const std::vector<float> out = test::readTextureFloats(context, output);
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 23; ++x) {
            const float* p = &out[std::size_t(4 * (x + 23 * y))];
            if (x < 17 && y < 11) {
                EXPECT_EQ(p[2], 1.0f) << x << ", " << y << ": red, in the red channel's place";
                EXPECT_EQ(p[0], 0.0f) << x << ", " << y << ": the box after the unknown type";
            } else {
                EXPECT_EQ(p[0], -7.0f) << x << ", " << y;
            }
        }
}

TEST(PrimitiveListKernel, ARotatedRectangleCoversJustInsideEachCornerNotJustOutside) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const int w = 80, h = 60;
    const OutputRegion region{0, 0, w, h};
    DrawList list(region, 1.0f, true, 0, 3.0f, false);
    // The list owns the rectangle and rect only refers to it, so the list must not be cleared
    // before corners() has been read.
    const auto& rect = addRect(list, {0.45f, 0.5f}, {0.4f, 0.3f}, 1.3f, {0.4f, 0.45f}, 33.0f,
                               {0.5f, 0.55f}, kRed, false, "r");
    const std::vector<float> drawn = drawOnPocl(context, list, std::vector<float>(4 * w * h, 0.0f));
    const auto corners = rect.corners();
    float cx = 0, cy = 0;
    for (int k = 0; k < 4; ++k) {
        cx += corners[2 * k] * w / 4;
        cy += corners[2 * k + 1] * h / 4;
    }
    const auto redAt = [&](float px, float py) {
        const int x = int(std::floor(px)), y = int(std::floor(py));
        EXPECT_TRUE(x >= 0 && x < w && y >= 0 && y < h);
        return drawn[std::size_t(4 * (x + w * y) + 2)];
    };
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const float px = corners[2 * k] * w, py = corners[2 * k + 1] * h;
        const float dx = px - cx, dy = py - cy, d = std::hypot(dx, dy);
        // Scales the centre-to-corner vector to 2.5 pixels: for a corner 25 pixels out, step is
        // 0.1. That keeps both points off the edge itself, where an exact 1 or 0 could not be
        // expected.
        const float step = 2.5f / d;
        EXPECT_EQ(redAt(px - dx * step, py - dy * step), 1.0f) << "just inside";
        EXPECT_EQ(redAt(px + dx * step, py + dy * step), 0.0f) << "just outside";
    }
}

// Not a check: a picture of every primitive for people to look at.
TEST(PrimitiveListKernel, WritesAPictureOfEveryPrimitive) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const int w = 480, h = 270;
    std::vector<float> grey(std::size_t(4 * w * h));
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = i % 4 == 3 ? 1.0f : 0.45f;
    const OutputRegion region{0, 0, w, h};
    DrawList shown(region, 1.0f, true, 0, 3.0f, true);
    addEveryPrimitive(shown);
    const std::vector<float> drawn = drawOnPocl(context, shown, grey);
    ASSERT_EQ(drawn.size(), grey.size());

    juce::Image image(juce::Image::ARGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &drawn[std::size_t(4 * (x + w * (h - 1 - y)))]; // row 0 is the bottom
            // Clamped before the conversion, since a value over 1 would wrap in eight bits: 1.2 *
            // 255 = 306 would become 50. The grey 0.45 comes out as 115.
            const auto byte = [](float v) {
                return juce::uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            };
            image.setPixelAt(x, y, juce::Colour(byte(p[2]), byte(p[1]), byte(p[0]), byte(p[3])));
        }
    const std::filesystem::path folder(ME_SCREENSHOT_DIR);
    std::filesystem::create_directories(folder);
    const juce::File file(juce::String((folder / "draw_primitives.png").string()));
    // A JUCE FileOutputStream opened on an existing file writes at its end, so the old picture has
    // to go first.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    ASSERT_TRUE(stream.openedOk());
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, stream));
}

} // namespace
} // namespace me
