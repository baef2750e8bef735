/*
 * Sizes a character grid and fills it with lines of text. layout derives the pixel size and the
 * row and column fractions from the cell metrics, and layoutFor picks the columns and rows for it
 * from a cell count and an aspect. fill places table items in columns, choosing for each item
 * between a longer last column and a new one, then writes the rows out as padded text. Widths are
 * counted in code points, since each code point takes one cell when drawn.
 */
#include "effects/text/glyph_grid.h"

#include "effects/text/glyph_cells.h"
#include "effects/text/overlay_text_table.h"

#include <algorithm>
#include <cmath>

namespace me {
namespace {

struct Column {
    std::int32_t count = 0;
    std::int32_t labelWidth = 0;
    std::int32_t valueWidth = 0;
    // The 2 is the ": " between label and value.
    std::int32_t width() const { return labelWidth + valueWidth + 2; }
};

// The width is passed in because text.size() counts UTF-16 units, and a surrogate pair is two
// units in one cell.
std::u16string padded(const std::u16string& text, std::int32_t textWidth, std::int32_t width) {
    return text + std::u16string(std::size_t(std::max(width - textWidth, 0)), u' ');
}

void trimRight(std::u16string& line) {
    while (!line.empty() && line.back() == u' ')
        line.pop_back();
}

} // namespace

GlyphGrid GlyphGrid::layout(std::int32_t cols, std::int32_t rows, std::int32_t style) {
    GlyphGrid grid;
    // At least one column and one row, so the fractions below never divide by zero. With the
    // default usable height of 1, 20 rows give a rowFraction of 0.05.
    grid.cols = std::max(cols, 1);
    grid.rows = std::max(rows, 1);
    const GlyphCells& cells = GlyphCells::metrics();
    grid.pixelWidth = grid.cols * cells.cellWidth;
    grid.pixelHeight = grid.rows * cells.cellHeight;
    grid.rowFraction = grid.usableHeight / float(grid.rows);
    grid.colFraction = grid.usableWidth / float(grid.cols);
    grid.style = style;
    return grid;
}

GlyphGrid GlyphGrid::layoutFor(std::int32_t n, float aspect, std::int32_t style) {
    // Columns are sqrt(n * aspect): 200 cells at aspect 2 give sqrt(400) = 20 columns and 200 / 20
    // = 10 rows. A product that is not positive and finite falls back to one column.
    const float product = float(n) * aspect;
    const auto cols =
        product > 0.0f && std::isfinite(product) ? std::int32_t(std::ceil(std::sqrt(product))) : 1;
    const auto rows = std::int32_t(std::ceil(double(n) / double(std::max(cols, 1))));
    return layout(cols, rows, style);
}

// Empty text is dropped here; a deliberate blank line needs addEmptyLine.
void GlyphGrid::addLine(std::u16string_view line) {
    if (!line.empty())
        lines.emplace_back(line);
}

void GlyphGrid::fill(OverlayTextTable& table) {
    const GlyphCells& cells = GlyphCells::metrics();
    const float aspect = pixelHeight > 0 ? float(pixelWidth) / float(pixelHeight) : 1.0f;
    // How far a block of width characters and height lines is from the grid's aspect.
    const auto distance = [&](std::int32_t width, std::int32_t height) {
        const float ratio = float(width * cells.cellWidth) /
                            float(std::max(height, 1) * std::max(cells.lineAdvance, 1));
        // The logarithm makes twice too wide count the same as twice too narrow. The floor of 1e-6
        // keeps it finite for a zero width.
        return std::fabs(std::log(std::max(ratio, 1e-6f) / aspect));
    };

    std::vector<Column> columns;
    std::int32_t width = 0; // of the whole block, separators included
    std::int32_t height = 0;
    for (auto& item : table.items()) {
        if (!columns.empty()) {
            Column grown = columns.back();
            grown.labelWidth = std::max(grown.labelWidth, item.labelWidth);
            grown.valueWidth = std::max(grown.valueWidth, item.valueWidth);
            ++grown.count;
            const std::int32_t grownWidth = width - columns.back().width() + grown.width();
            const std::int32_t grownHeight = std::max(height, grown.count);
            const std::int32_t newWidth = width + 1 + item.labelWidth + item.valueWidth + 2;
            // A tie lengthens the column. For items 10 wide, cells 10 wide, a line advance of 20
            // and aspect 2, the fifth item compares 10 x 5 (ratio 1, distance 0.69) with 21 x 4
            // (ratio 2.6, distance 0.27) and opens a second column. Only the last column can grow,
            // so items keep their order down the columns.
            if (distance(grownWidth, grownHeight) <= distance(newWidth, height)) {
                item.column = std::int32_t(columns.size()) - 1;
                item.row = columns.back().count;
                columns.back() = grown;
                width = grownWidth;
                height = grownHeight;
                continue;
            }
        }
        columns.push_back({1, item.labelWidth, item.valueWidth});
        // The separator takes one character, except before the first column.
        width += (columns.size() > 1 ? 1 : 0) + columns.back().width();
        height = std::max(height, 1);
        item.column = std::int32_t(columns.size()) - 1;
        item.row = 0;
    }

    std::vector<std::u16string> rowsText(static_cast<std::size_t>(height));
    for (const auto& item : table.items()) {
        const Column& column = columns[std::size_t(item.column)];
        std::u16string& line = rowsText[std::size_t(item.row)];
        // Earlier columns of this row may be missing where a column ran shorter.
        std::int32_t start = 0;
        for (std::int32_t c = 0; c < item.column; ++c)
            start += columns[std::size_t(c)].width() + 1;
        // After a first column 10 wide the second starts at 11, with the bar at index 10. Taking
        // the larger size keeps resize from cutting text already there.
        line.resize(std::max(line.size(), std::size_t(start)), u' ');
        if (item.column > 0)
            line[std::size_t(start - 1)] = u'|';
        line += padded(item.label, item.labelWidth, column.labelWidth) + u": " +
                padded(item.value, item.valueWidth, column.valueWidth);
    }
    for (auto& line : rowsText) {
        trimRight(line);
        addLine(line);
    }

    // Wide items follow the table, their labels padded to one width so that the values line up;
    // they play no part in the column layout.
    std::int32_t widestLabel = 0;
    for (const auto& item : table.wideItems())
        widestLabel = std::max(widestLabel, item.labelWidth);
    for (const auto& item : table.wideItems()) {
        std::u16string line = padded(item.label, item.labelWidth, widestLabel) + u": " + item.value;
        trimRight(line);
        addLine(line);
    }
}

} // namespace me
