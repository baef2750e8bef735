#pragma once

#include "effects/cpu/cpu_image.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace me {

// The fixed cell every glyph is drawn in, measured once per process from the framework's
// default monospaced font.
struct GlyphCells {
    std::int32_t cellWidth = 0;
    std::int32_t cellHeight = 0;
    std::int32_t lineAdvance = 0; // cell height times the line factor

    static const GlyphCells& metrics();
};

// One rendered glyph: straight float RGBA pixels and where the glyph's box lies in them.
struct GlyphCell {
    CpuImage image;
    IntRect source;
};

// The glyph cells of a style's code points, rendered on first use and kept for the life of the
// process. Any thread may ask; each style's map has its own lock.
std::vector<const GlyphCell*> glyphCellsFor(std::int32_t style, std::u32string_view codePoints);

} // namespace me
