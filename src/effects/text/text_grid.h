#pragma once

#include "effects/text/glyph_grid.h"

namespace me {

class ImagePair;

// Draws glyph grids into CPU images.
namespace TextGrid {

enum Align : std::int32_t { kStart = 0, kCentre = 1, kEnd = 2 }; // left/top, centre, right/bottom

// Makes sure every code point of the grid's lines has a glyph cell of the grid's style.
void renderGlyphs(const GlyphGrid& grid);
// Blends the lines into the pair's working image: glyph for glyph where the image has the
// grid's pixel size, else scaled so the grid fills the image.
void draw(const GlyphGrid& grid, ImagePair& image, std::int32_t horizontal, std::int32_t vertical);

} // namespace TextGrid
} // namespace me
