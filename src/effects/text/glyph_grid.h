#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace me {

class OverlayTextTable;

// A block of text laid out in fixed cells: its size in cells and pixels and, as fractions of
// the image it is drawn into, its margins and the size of one row and one column.
struct GlyphGrid {
    std::int32_t cols = 0;
    std::int32_t rows = 0;
    std::int32_t pixelWidth = 0;  // cols * cell width
    std::int32_t pixelHeight = 0; // rows * cell height
    std::int32_t leftMargin = 0;  // pixels
    std::int32_t topMargin = 0;
    float marginX = 0.0f; // fractions of the image
    float marginY = 0.0f;
    float usableWidth = 1.0f;
    float usableHeight = 1.0f;
    float rowFraction = 0.0f;
    float colFraction = 0.0f;
    std::int32_t style = 0; // 0 message overlay, 1 CPU screens
    std::vector<std::u16string> lines;

    static GlyphGrid layout(std::int32_t cols, std::int32_t rows, std::int32_t style);
    // About n cells in the aspect (width / height) of the image.
    static GlyphGrid layoutFor(std::int32_t n, float aspect, std::int32_t style);

    void addLine(std::u16string_view line);
    void addEmptyLine() { lines.emplace_back(); }
    // Lays the table out in columns near the grid's aspect and appends its lines.
    void fill(OverlayTextTable& table);
};

} // namespace me
