/*
 * Draws a grid's lines glyph by glyph from the cached cells. draw first has the glyphs of all
 * lines rendered, then takes the unscaled path when the image has exactly the grid's pixel size,
 * and the scaled path otherwise. Both align the block vertically and each line horizontally on its
 * own, advancing one cell per code point.
 */
#include "effects/text/text_grid.h"

#include "effects/cpu/cpu_drawing.h"
#include "effects/text/code_points.h"
#include "effects/text/glyph_cells.h"

namespace me::TextGrid {
namespace {

std::u32string allCodePoints(const GlyphGrid& grid) {
    std::u32string all;
    for (const auto& line : grid.lines)
        all += decodeUtf16(line);
    return all;
}

void drawUnscaled(const GlyphGrid& grid, ImagePair& image, std::int32_t horizontal,
                  std::int32_t vertical, const GlyphCells& m) {
    const IntRect& area = image.bounds;
    // Blank lines count in the block's height. Lines are lineAdvance apart here, while drawScaled
    // spaces them by the grid's rowFraction.
    const auto block = std::int32_t(grid.lines.size()) * m.lineAdvance;
    std::int32_t y = vertical == kCentre ? (grid.topMargin + grid.pixelHeight - block) / 2 + area.y
                     : vertical == kEnd  ? grid.pixelHeight - grid.topMargin - block + area.y
                                         : grid.topMargin + area.y;
    for (const auto& line : grid.lines) {
        const std::u32string codePoints = decodeUtf16(line);
        const auto length = std::int32_t(codePoints.size()) * m.cellWidth;
        // Centred without a margin, 6 characters of 10 pixels in a width of 800 start at (800 -
        // 60) / 2 = 370.
        std::int32_t x = horizontal == kCentre
                             ? (grid.leftMargin + grid.pixelWidth - length) / 2 + area.x
                         : horizontal == kEnd ? grid.pixelWidth + area.x - grid.leftMargin - length
                                              : grid.leftMargin + area.x;
        for (const GlyphCell* cell : glyphCellsFor(grid.style, codePoints)) {
            const IntRect& box = cell->source;
            // The box is larger than the cell, so neighbouring glyphs overlap and have to be
            // blended, not copied.
            drawImage(image, cell->image, box, {x, y, box.width, box.height}, true);
            x += m.cellWidth;
        }
        y += m.lineAdvance;
    }
}

void drawScaled(const GlyphGrid& grid, ImagePair& image, std::int32_t horizontal,
                std::int32_t vertical, const GlyphCells& m) {
    const FloatRect& area = image.boundsF;
    const float W = area.width, H = area.height;
    const float lineHeight = H * grid.rowFraction;
    // Scaling the box by the cell's own factors keeps its overhang in proportion.
    const float cellW = W * grid.colFraction;
    // The glyph box scales with its cell.
    const float scaleX = cellW / float(m.cellWidth), scaleY = lineHeight / float(m.cellHeight);
    // The block's height as a fraction of the image: 4 lines at 0.05 give 0.2, so a centred block
    // starts at 0.4 of the height.
    const float b = float(grid.lines.size()) * grid.rowFraction;
    float y = vertical == kCentre ? H * (0.5f - 0.5f * b) + area.y
              : vertical == kEnd  ? H * (grid.usableHeight + grid.marginY - b) + area.y
                                  : grid.marginY * H + area.y;
    for (const auto& line : grid.lines) {
        const std::u32string codePoints = decodeUtf16(line);
        const float a = float(codePoints.size()) * grid.colFraction;
        float x = horizontal == kCentre ? (0.5f - 0.5f * a) * W + area.x
                  : horizontal == kEnd  ? (grid.usableWidth + grid.marginX - a) * W + area.x
                                        : W * grid.marginX + area.x;
        for (const GlyphCell* cell : glyphCellsFor(grid.style, codePoints)) {
            const IntRect& box = cell->source;
            drawImageF(image, cell->image, box,
                       {x, y, float(box.width) * scaleX, float(box.height) * scaleY}, true);
            x += cellW;
        }
        y += lineHeight;
    }
}

} // namespace

void renderGlyphs(const GlyphGrid& grid) {
    glyphCellsFor(grid.style, allCodePoints(grid));
}

void draw(const GlyphGrid& grid, ImagePair& image, std::int32_t horizontal, std::int32_t vertical) {
    if (grid.lines.empty() || image.isEmpty())
        return;
    // Collecting the code points of all lines lets the missing ones be rendered in one strip; the
    // lookups per line then find them in the map.
    renderGlyphs(grid);
    const GlyphCells& m = GlyphCells::metrics();
    // drawScaled divides by both sizes, so a failed measurement draws nothing.
    if (m.cellWidth <= 0 || m.cellHeight <= 0)
        return;
    if (image.bounds.width == grid.pixelWidth && image.bounds.height == grid.pixelHeight)
        drawUnscaled(grid, image, horizontal, vertical, m);
    else
        drawScaled(grid, image, horizontal, vertical, m);
}

} // namespace me::TextGrid
