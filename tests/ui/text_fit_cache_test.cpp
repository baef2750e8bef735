#include "ui/gui_session.h"
#include "ui/plugin_look_and_feel.h"
#include "ui/text_fit_cache.h"

#include <gtest/gtest.h>

namespace me {
namespace {

class TextFit : public ::testing::Test {
protected:
    // Draws into a scratch image; returns the entry the draw left.
    const TextFitEntry* draw(const juce::String& text, const juce::Font& font, int width,
                             bool fit = true, juce::Colour colour = juce::Colours::white,
                             juce::Justification justification = juce::Justification::left) {
        juce::Image image(juce::Image::ARGB, 400, 40, true);
        juce::Graphics g(image);
        drawCachedText(cache, g, justification, font, text, colour, 0, 0, width, 40, fit);
        return cache.find(text, font, width);
    }
    int widthOf(const juce::Font& font, const juce::String& text) const {
        return int(std::floor(font.getStringWidthFloat(text)));
    }

    GuiSession session;
    PluginLookAndFeel lookAndFeel{1}; // serves the embedded face for the monospaced placeholder
    juce::Font mono{lookAndFeel.typeface()};
    juce::Font sans{"DejaVu Sans", 16.0f, 0};
    TextFitCache cache{64};
};

TEST_F(TextFit, AFittingTextIsMarkedFittedAndKept) {
    const TextFitEntry* entry = draw("Fits", mono, 200);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->fitted);
    EXPECT_FALSE(entry->shortened);
}

TEST_F(TextFit, ShortensFromTheGlyphsThatFitAndEndsInTheSuffix) {
    // Five glyphs of W fit; the narrow dots let four of them stay.
    const int five = widthOf(sans, "WWWWW") + 2;
    const TextFitEntry* entry = draw("WWWWWWWWWW", sans, five);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->shortened);
    EXPECT_EQ(entry->text, "WWWW...");

    // In a monospaced face the dots are as wide as letters: one letter goes per pass until
    // the text fits, two letters and the suffix.
    const int monoFive = widthOf(mono, "ABCDE") + 1;
    EXPECT_EQ(draw("ABCDEFGHIJ", mono, monoFive)->text, "AB...");

    // Spaces make no glyphs of their own, yet count as characters.
    const juce::String words = "A label whose text is far too long for it";
    const juce::String shortened = draw(words, sans, widthOf(sans, "A label whose"))->text;
    EXPECT_TRUE(shortened.startsWith("A label wh")) << shortened;
    EXPECT_TRUE(shortened.endsWith("...")) << shortened;

    // Nothing fits: the suffix alone.
    EXPECT_EQ(draw("ABCDEFGHIJ", mono, 2)->text, "...");
}

TEST_F(TextFit, KeysByTextFontAndWidthOnly) {
    draw("A label too wide for its place", sans, 60);
    draw("A label too wide for its place", sans, 60, true, juce::Colours::red,
         juce::Justification::centred);
    EXPECT_EQ(cache.size(), 1u);
    draw("A label too wide for its place", sans, 61);
    draw("A label too wide for its place", sans.withHeight(12.0f), 60);
    EXPECT_EQ(cache.size(), 3u);
    draw("Wraps by word without fit", sans, 60, false);
    EXPECT_EQ(cache.size(), 3u);
}

TEST_F(TextFit, TextsWithTheSameHashKeepTheirOwnEntries) {
    ASSERT_EQ(juce::String("AaXXXXXXXX").hashCode(), juce::String("BBXXXXXXXX").hashCode());
    const int narrow = widthOf(mono, "ABCDEF");
    EXPECT_TRUE(draw("AaXXXXXXXX", mono, narrow)->text.startsWith("Aa"));
    EXPECT_TRUE(draw("BBXXXXXXXX", mono, narrow)->text.startsWith("BB"));
}

TEST_F(TextFit, TheCacheIsClearedAtItsLimit) {
    TextFitCache small(3);
    juce::Image image(juce::Image::ARGB, 100, 20, true);
    juce::Graphics g(image);
    for (int i = 0; i < 4; ++i)
        drawCachedText(small, g, juce::Justification::left, mono, juce::String(i), {}, 0, 0, 100,
                       20, true);
    EXPECT_EQ(small.size(), 1u);
    EXPECT_NE(small.find("3", mono, 100), nullptr);
}

} // namespace
} // namespace me
