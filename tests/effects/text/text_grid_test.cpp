/*
 * Checks glyph rendering and the drawing of a glyph grid into an image. glyphCellsFor() supplies
 * the rendered cells, and TextGrid::draw places them by grid, image size and alignment. The tests
 * draw onto transparent images, so any alpha found afterwards comes from a glyph.
 */
#include "effects/cpu/cpu_drawing.h"
#include "effects/text/code_points.h"
#include "effects/text/glyph_cells.h"
#include "effects/text/text_grid.h"

#include <cstring>
#include <gtest/gtest.h>

namespace me {
namespace {

ColorF pixelAt(const CpuImage& image, std::int32_t x, std::int32_t y) {
    ColorF c;
    std::memcpy(&c, image.pixelAddress(x, y), sizeof c);
    return c;
}

// The fill matters: the tests treat every pixel that is not fully transparent as drawn.
ImagePair transparentPair(std::int32_t width, std::int32_t height) {
    ImagePair pair;
    pair.fromHostBuffer(
        false,
        ImageDesc(pixel::kByte, 0, std::uint64_t(width) * 4, 0, {0, 0, width, height}, {}, 0, 0),
        2);
    fillAll(pair, {0, 0, 0, 0}, false);
    return pair;
}

TEST(GlyphCells, RendersStraightColourGlyphsOncePerCodePoint) {
    const GlyphCells& m = GlyphCells::metrics();
    EXPECT_GT(m.cellWidth, 0);
    EXPECT_GT(m.cellHeight, 0);
    EXPECT_GE(m.lineAdvance, m.cellHeight);
    const auto first = glyphCellsFor(1, U"AA");
    ASSERT_EQ(first.size(), 2u);
    // Comparing the pointers, not the pixels, shows that a repeated character shares one rendered
    // cell.
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(glyphCellsFor(1, U"A")[0], first[0]); // kept, not rendered again
    EXPECT_NE(glyphCellsFor(0, U"A")[0], first[0]); // each style has its own
    const GlyphCell& cell = *first[0];
    ASSERT_TRUE(cell.image.isAddressable());
    int opaque = 0;
    for (std::int32_t y = 0; y < cell.source.height; ++y)
        for (std::int32_t x = 0; x < cell.source.width; ++x) {
            const ColorF c = pixelAt(cell.image, x, y);
            if (c.a == 0.0f) {
                // A transparent pixel must have zero in its colour channels too, not just in
                // alpha.
                ASSERT_EQ(c, (ColorF{})) << x << "," << y;
            }
            ASSERT_LE(c.r, 1.0f + 1e-5f);
            opaque += c.a == 1.0f;
        }
    EXPECT_GT(opaque, 5);
}

TEST(TextGrid, AGridOfTheImageSizeCopiesGlyphsUnscaled) {
    GlyphGrid grid = GlyphGrid::layout(6, 2, 1);
    grid.addLine(u"AB");
    // An image of exactly the grid's pixel size gives a scale of one, which makes an exact
    // comparison with the cell possible.
    ImagePair pair = transparentPair(grid.pixelWidth, grid.pixelHeight);
    TextGrid::draw(grid, pair, TextGrid::kStart, TextGrid::kStart);
    const auto cells = glyphCellsFor(1, U"AB");
    const GlyphCells& m = GlyphCells::metrics();
    // "A" lands at the origin over transparent pixels, so its box reads back exactly until "B"'s
    // box begins one cell to the right.
    for (std::int32_t y = 0; y < cells[0]->source.height; ++y)
        for (std::int32_t x = 0; x < m.cellWidth; ++x)
            ASSERT_EQ(pixelAt(pair.working, x, y), pixelAt(cells[0]->image, x, y)) << x << "," << y;
}

TEST(TextGrid, ScalesTheGridToOtherSizesAndAlignsTheBlock) {
    GlyphGrid grid = GlyphGrid::layout(10, 4, 1);
    grid.addLine(u"MMMM");
    ImagePair pair = transparentPair(400, 200);
    TextGrid::draw(grid, pair, TextGrid::kEnd, TextGrid::kEnd);
    // Right and bottom aligned: the glyphs fill the last 4 of 10 columns of the last row.
    IntRect ink{400, 200, 0, 0};
    // The box starts inside out, with its left and top at the image size and its right and bottom
    // at zero, so the first inked pixel sets all four sides.
    std::int32_t right = 0, bottom = 0;
    for (std::int32_t y = 0; y < 200; ++y)
        for (std::int32_t x = 0; x < 400; ++x)
            if (pixelAt(pair.working, x, y).a > 0.5f) {
                ink.x = std::min(ink.x, x);
                ink.y = std::min(ink.y, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    // A column is 400 / 10 = 40 pixels and a row 200 / 4 = 50. The last four columns start at 240
    // and the last row at 150; the upper bounds leave room for the blank margin around an M.
    EXPECT_GE(ink.x, 240);
    EXPECT_LT(ink.x, 270);
    EXPECT_GE(ink.y, 150);
    EXPECT_GT(right, 370);
    EXPECT_GT(bottom, 180);

    ImagePair untouched = transparentPair(40, 20);
    TextGrid::draw(GlyphGrid::layout(4, 2, 1), untouched, 1, 1); // no lines: nothing drawn
    for (std::int32_t y = 0; y < 20; ++y)
        for (std::int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(pixelAt(untouched.working, x, y), (ColorF{}));
}

} // namespace
} // namespace me
