/*
 * Checks the steps that turn text into lines of a grid, without drawing anything: choosing columns
 * and rows, decoding UTF-16, splitting long lines and arranging labelled values. Most of the
 * expectations are worked values that pin down rounding and tie cases.
 */
#include "effects/text/code_points.h"
#include "effects/text/glyph_grid.h"
#include "effects/text/overlay_text_table.h"
#include "effects/text/text_colours.h"
#include "effects/text/word_split.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(GlyphGrid, LaysOutAboutNCellsInTheImageAspect) {
    // The square root of 1000 is 31.6, giving 32 each way. At 16:9 the columns are sqrt(1000 * 16
    // / 9) = 42.2 and the rows sqrt(1000 * 9 / 16) = 23.7, which become 43 and 24.
    const GlyphGrid square = GlyphGrid::layoutFor(1000, 1.0f, 0);
    EXPECT_EQ(square.cols, 32);
    EXPECT_EQ(square.rows, 32);
    const GlyphGrid wide = GlyphGrid::layoutFor(1000, 16.0f / 9.0f, 0);
    EXPECT_EQ(wide.cols, 43);
    EXPECT_EQ(wide.rows, 24);
    EXPECT_FLOAT_EQ(wide.colFraction, 1.0f / 43);
    EXPECT_FLOAT_EQ(wide.rowFraction, 1.0f / 24);
    EXPECT_GT(wide.pixelWidth, 0);
    EXPECT_EQ(wide.pixelWidth % 43, 0);
    // Zero by zero is NaN, and even then the grid needs at least one column.
    const GlyphGrid degenerate = GlyphGrid::layoutFor(1000, 0.0f / 0.0f, 0);
    EXPECT_EQ(degenerate.cols, 1);
}

TEST(CodePoints, PairsOnlyAHighSurrogateWithAFollowingLowOne) {
    const struct {
        std::u16string in;
        std::u32string out;
    } cases[] = {
        {{0xd83d, 0xde00}, {0x1f600}},
        {{u'a', 0xd83d}, {u'a', 0xd83d}},              // lone high at the end
        {{0xd83d, 0xe000}, {0xd83d, 0xe000}},          // not a low surrogate
        {{0xde00, 0xd83d, 0xde00}, {0xde00, 0x1f600}}, // a low one first stands alone
        {{0xdbff, 0xdfff}, {0x10ffff}},
        {{0xd800, 0xd83d, 0xde00}, {0xd800, 0x1f600}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeUtf16(c.in), c.out);
}

TEST(WordSplit, SplitsAtTheSpaceNearestTheMiddle) {
    const struct {
        std::u16string text;
        std::size_t maxWidth;
        std::u16string first, second;
    } cases[] = {
        {u"hello world foo", 10, u"hello", u"world foo"},
        {u"abcdefgh", 5, u"abcd", u"efgh"},
        {u"abcdefghi", 5, u"abcde", u"fghi"},
        {u"abc def", 3, u"abc", u"def"}, // odd length, space in the middle
        {u"short", 10, u"short", u""},
        {u"a bcdefghij", 6, u"a bcde", u"fghij"}, // the space lies out of reach
    };
    // In the first case the spaces are at 5 and 11 and the middle is near 7, so 5 wins. In the
    // last one, a split at the space would leave nine characters where six fit, so the text is cut
    // at 6 and 5.
    for (const auto& c : cases) {
        const auto [first, second] = splitNearMiddle(c.text, c.maxWidth);
        EXPECT_EQ(first, c.first) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(second, c.second) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(OverlayTextTable, FillsColumnsRowByRowAndWideItemsBelow) {
    OverlayTextTable table;
    table.addItem(u"fps", u"24");
    table.addItem(u"size", u"1920");
    table.addItem(u"fps", u"25"); // replaces the value under its label
    table.addWideItem(u"device", u"PoCL");
    table.addWideItem(u"os", u"Linux");
    GlyphGrid grid = GlyphGrid::layout(4, 40, 0); // tall: the items stay in one column
    grid.fill(table);
    // Labels are padded to the longest of their own group: "fps" to "size", and "os" to "device".
    EXPECT_EQ(grid.lines, (std::vector<std::u16string>{u"fps : 25", u"size: 1920", u"device: PoCL",
                                                       u"os    : Linux"}));

    GlyphGrid wide = GlyphGrid::layout(400, 1, 0); // wide: each item starts a column
    wide.fill(table);
    ASSERT_EQ(wide.lines.size(), 3u);
    // Here each column has a single label, so nothing is padded.
    EXPECT_EQ(wide.lines[0], u"fps: 25|size: 1920");
}

TEST(TextColours, MakeOpaqueColours) {
    EXPECT_EQ(makeGrey(7).getARGB(), 0xff070707u);
    EXPECT_EQ(makeRgb(1, 2, 3).getARGB(), 0xff010203u);
    // Fractions are cut, not rounded: 0.5 * 255 = 127.5 gives 0x7f and 0.999 * 255 = 254.7 gives
    // 0xfe.
    EXPECT_EQ(makeRgbFromFloats(1.0f, 0.5f, 0.999f).getARGB(), 0xffff7ffeu);
    EXPECT_EQ(makeRgbFromFloats(-1.0f, 2.0f, 0.0f).getARGB(), 0xff00ff00u);
}

} // namespace
} // namespace me
