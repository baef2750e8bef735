/*
 * Draws the information and status screens into a 320 by 180 CPU image and checks them pixel by
 * pixel, then runs the preview program as a child process and loads the PNG files it wrote. The
 * drawing tests start from output() and hand the pair to a draw function, whose result lands in
 * pair.working. They read floats from there through at(), or call convertToDestination() first
 * when they compare bytes through byteAt(). Expected colours come from the constants in screens,
 * while the expected rows are worked out here from the height.
 */
#include "effects/cpu/cpu_drawing.h"
#include "effects/render_constants.h"
#include "effects/screens/information_screen.h"
#include "effects/screens/status_screen.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace me {
namespace {

constexpr std::int32_t kWidth = 320;
constexpr std::int32_t kHeight = 180;

// Four bytes per pixel with no padding, so a row is 1280 bytes. bottomUp is the one part that
// varies, to try an input in either row order.
ImageDesc byteDesc(std::uint8_t bottomUp = 0) {
    return ImageDesc(pixel::kByte, 1, kWidth * 4, 0, {0, 0, kWidth, kHeight}, {}, bottomUp, 0);
}

ImagePair output() {
    ImagePair pair;
    pair.fromHostBuffer(false, byteDesc(), 2);
    return pair;
}

// Works on float images such as pair.working, where a pixel is a whole ColorF; an 8-bit image has
// to go through byteAt() instead. Neither helper checks x and y.
ColorF at(const ImagePair& pair, std::int32_t x, std::int32_t y) {
    ColorF c;
    std::memcpy(&c, pair.working.pixelAddress(x, y), sizeof c);
    return c;
}

const std::uint8_t* byteAt(const CpuImage& image, std::int32_t x, std::int32_t y) {
    return reinterpret_cast<const std::uint8_t*>(image.pixelAddress(x, y));
}

InformationScreenFacts sampleFacts(float second, float scale) {
    InformationScreenFacts facts;
    facts.secondTime = second;
    facts.timeScale = scale;
    facts.effectName = "Effect";
    facts.errorCode = ErrorCode{999};
    facts.errorModule = ModuleId{101};
    facts.errorText = "text";
    facts.deviceListText = "devices";
    facts.osVersionText = "os";
    return facts;
}

TEST(InformationScreen, AtTimeScaleZeroIsExactlyTheBackgroundOutsideTheText) {
    ImagePair pair = output();
    drawInformationScreen(pair, sampleFacts(3.0f, 0.0f));
    const ColorF background{screens::kBackgroundR, screens::kBackgroundG, screens::kBackgroundB,
                            1.0f};
    // Nine lines of 22 centred: the rows of the top and bottom quarter hold no text.
    int differing = 0;
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x) {
            // For 180 rows this is 45 to 134. Nine of 22 rows take about 74 pixels, which centred
            // span roughly 53 to 127, so the text fits inside with some room.
            const bool inText = y >= kHeight / 4 && y < kHeight - kHeight / 4;
            if (!inText)
                ASSERT_EQ(at(pair, x, y), background) << x << "," << y;
            else
                differing += !(at(pair, x, y) == background);
        }
    // Without this a screen that drew no text at all would pass.
    EXPECT_GT(differing, 200);

    ImagePair pulsing = output();
    drawInformationScreen(pulsing, sampleFacts(24.0f, 24.0f)); // one second in: darker
    // The corner lies outside the text, so it shows the background itself. The pulse may change
    // the colour but must leave alpha at one.
    EXPECT_LT(at(pulsing, 0, 0).b, background.b);
    EXPECT_EQ(at(pulsing, 0, 0).a, 1.0f);
}

// An error text and device names longer than a line are broken at spaces: no text runs off
// the sides.
TEST(InformationScreen, LongTextsStayInsideTheFrame) {
    InformationScreenFacts facts = sampleFacts(3.0f, 0.0f);
    std::string words;
    for (int i = 0; i < 16; ++i)
        words += "word" + std::to_string(i) + " ";
    // The 16 words make 102 characters and the device list 204, far more than one line holds.
    facts.errorText = words;
    facts.deviceListText = words + words;
    ImagePair pair = output();
    drawInformationScreen(pair, facts);
    const ColorF background{screens::kBackgroundR, screens::kBackgroundG, screens::kBackgroundB,
                            1.0f};
    int text = 0;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        // Text that ran off a side would leave ink in the first or last column, so both have to
        // stay background in every row.
        ASSERT_EQ(at(pair, 0, y), background) << y;
        ASSERT_EQ(at(pair, kWidth - 1, y), background) << y;
        for (std::int32_t x = 0; x < kWidth; ++x)
            text += !(at(pair, x, y) == background);
    }
    EXPECT_GT(text, 1000);
}

// An opaque 8-bit input whose every pixel differs from its neighbours.
CpuImage opaqueInput(std::uint8_t bottomUp) {
    CpuImage input;
    input.allocate(byteDesc(bottomUp));
    for (std::int32_t y = 0; y < kHeight; ++y)
        for (std::int32_t x = 0; x < kWidth; ++x) {
            auto* p = reinterpret_cast<std::uint8_t*>(input.pixelAddress(x, y));
            // The casts wrap modulo 256: x = 256 stores 0 beside the 255 of its left neighbour, so
            // they still differ. A copy shifted by one row or column therefore fails the
            // comparison.
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = std::uint8_t(x * 7 + y * 3);
            p[3] = 255;
        }
    return input;
}

TEST(StatusScreen, CopiesTheInputAboveAndBelowAndDrawsTextOnlyInTheBand) {
    // The output keeps bottomUp 0 in both rounds. Input and output are both addressed by x and y,
    // so the copy must match whatever row order the input has.
    for (const std::uint8_t bottomUp : {0, 1}) {
        const CpuImage input = opaqueInput(bottomUp);
        ImagePair pair = output();
        drawStatusScreen(pair, {"first line", "second line"}, &input);
        const CpuImage out = pair.convertToDestination();
        // The band is centred, so the space above it is half of what it leaves free, cut to whole
        // rows. A fraction of 0.5, for example, would give (0.5 - 0.25) * 180 = 45.
        ASSERT_TRUE(out.hasMemory());
        // Three of 22 rows is below the threshold, so the band takes the fixed fraction.
        const auto offset = std::int32_t((0.5f - screens::kBandFraction * 0.5f) * kHeight);
        // The 8-bit pixel has its colour channels in reverse order to ColorF, hence the indices 2,
        // 1, 0 with alpha last.
        const std::uint8_t band[4] = {std::uint8_t(screens::kBandColour[2] * 255),
                                      std::uint8_t(screens::kBandColour[1] * 255),
                                      std::uint8_t(screens::kBandColour[0] * 255), 255};
        int text = 0;
        for (std::int32_t y = 0; y < kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const bool inBand = y >= offset && y < kHeight - offset;
                if (!inBand)
                    ASSERT_EQ(std::memcmp(byteAt(out, x, y), byteAt(input, x, y), 4), 0)
                        << x << "," << y << " bottom-up " << int(bottomUp);
                else
                    text += std::memcmp(byteAt(out, x, y), band, 4) != 0;
            }
        EXPECT_GT(text, 100);
    }
}

TEST(StatusScreen, WithoutAnInputFillsAboveAndBelow) {
    ImagePair pair = output();
    // Twelve lines count as thirteen rows, just as the two lines of the test above count as three.
    std::vector<std::string> many(12, "line");
    drawStatusScreen(pair, many, nullptr);
    // Thirteen rows of 22 exceed the threshold: the band is that share of the height.
    const auto offset = std::int32_t((0.5f - (13.0f / 22.0f) * 0.5f) * kHeight);
    const ColorF fill{screens::kFillColour[0], screens::kFillColour[1], screens::kFillColour[2],
                      screens::kFillColour[3]};
    const ColorF band{screens::kBandColour[0], screens::kBandColour[1], screens::kBandColour[2],
                      screens::kBandColour[3]};
    // The offset is 0.2045 * 180 = 36.8, cut to 36. Rows 35 and 144 are the last fill row above
    // and the first below, and rows 36 and 143 are the edges of the band. Column 5 must stay clear
    // of glyphs for this to hold.
    EXPECT_EQ(at(pair, 5, offset - 1), fill);
    EXPECT_EQ(at(pair, 5, offset), band);
    EXPECT_EQ(at(pair, 5, kHeight - offset), fill);
    EXPECT_EQ(at(pair, 5, kHeight - offset - 1), band);
}

TEST(ScreenPreview, WritesBothScreensAtTheAskedSize) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("screen-preview-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // The quotes make the shell pass the status line as one argument.
    const std::string command =
        std::string(ME_SCREEN_PREVIEW) + " " + folder.string() + " 123 77 1.5 24 \"a status line\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"information.png", "status.png"}) {
        const juce::Image image =
            juce::ImageFileFormat::loadFrom(juce::File(juce::String((folder / name).string())));
        ASSERT_TRUE(image.isValid()) << name;
        EXPECT_EQ(image.getWidth(), 123) << name;
        EXPECT_EQ(image.getHeight(), 77) << name;
    }
    // A width of zero has to end in a failing exit status. The redirection keeps the program's
    // complaint out of the test log.
    EXPECT_NE(std::system((std::string(ME_SCREEN_PREVIEW) + " " + folder.string() +
                           " 0 10 0 0 >/dev/null 2>&1")
                              .c_str()),
              0);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace me
