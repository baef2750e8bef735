/*
 * Renders glyphs with the framework's monospaced font and caches them as float images, one map per
 * style. glyphCellsFor finds the code points that have no pixels yet, has renderMissing draw them
 * together into one strip and cut it up, then returns pointers into the map. The cell size comes
 * from a single measurement shared by both styles. Locks are taken in the order map, then
 * framework text; keep that order.
 */
#include "effects/text/glyph_cells.h"

#include "effects/render_constants.h"
#include "ui/gui_session.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <juce_graphics/juce_graphics.h>

namespace me {
namespace {

// The framework's font and drawing calls run one at a time, whichever style asks.
std::mutex& frameworkTextLock() {
    static std::mutex lock;
    return lock;
}

juce::Font cellFont() {
    return juce::Font(juce::Font::getDefaultMonospacedFontName(), text::kFontHeight,
                      juce::Font::plain);
}

// Width and height are rounded up so the measured text is not cut short, while the line advance is
// truncated. The width is that of the whole reference text.
GlyphCells measure() {
    const GuiSession session;
    const std::lock_guard<std::mutex> guard(frameworkTextLock());
    const juce::Font font = cellFont();
    juce::GlyphArrangement layout;
    layout.addLineOfText(font, text::kReferenceText, 0.0f, 0.0f);
    GlyphCells cells;
    cells.cellWidth = std::int32_t(std::ceil(layout.getBoundingBox(0, -1, false).getWidth()));
    cells.cellHeight = std::int32_t(std::ceil(font.getHeight()));
    cells.lineAdvance = std::int32_t(float(cells.cellHeight) * text::kLineFactor);
    return cells;
}

struct GlyphMap {
    std::mutex lock;
    std::unordered_map<char32_t, std::unique_ptr<GlyphCell>> cells;
};

// Style 0 has its own map and any other value shares the second, the same choice renderMissing
// makes for the drawing records.
GlyphMap& glyphMap(std::int32_t style) {
    static GlyphMap maps[2];
    return maps[style == 0 ? 0 : 1];
}

// Premultiplied 8-bit ARGB to straight floats; a transparent pixel becomes (0, 0, 0, 0).
void copyStraight(const juce::Image::BitmapData& strip, std::int32_t left, GlyphCell& cell) {
    const IntRect& box = cell.source;
    for (std::int32_t y = 0; y < box.height; ++y) {
        auto* out = reinterpret_cast<float*>(cell.image.pixelAddress(0, y));
        for (std::int32_t x = 0; x < box.width; ++x, out += 4) {
            const auto& p =
                *reinterpret_cast<const juce::PixelARGB*>(strip.getPixelPointer(left + x, y));
            const float a = float(p.getAlpha()) / 255.0f;
            if (p.getAlpha() == 0) {
                out[0] = out[1] = out[2] = out[3] = 0.0f;
                continue;
            }
            // Dividing by alpha undoes the premultiplication: red 64 at alpha 128 becomes 0.251 /
            // 0.502 = 0.5. The zero-alpha case has to be handled before this division.
            out[0] = float(p.getRed()) / 255.0f / a;
            out[1] = float(p.getGreen()) / 255.0f / a;
            out[2] = float(p.getBlue()) / 255.0f / a;
            out[3] = a;
        }
    }
}

// Renders the code points into one strip, each drawn twice (first record shifted right by
// the box shift), and cuts it into cells.
void renderMissing(std::int32_t style, const std::vector<char32_t>& missing, GlyphMap& map) {
    // Must come before the guard below: the first call to metrics() runs measure(), which takes
    // the same non-recursive mutex and would deadlock.
    const GlyphCells& m = GlyphCells::metrics();
    const float cellWidth = float(m.cellWidth), cellHeight = float(m.cellHeight);
    // The box is larger than the cell, to leave room for the shifted drawing. For a cell height of
    // 20, the height is 22 plus kBoxExtra, rounded up.
    const auto boxWidth =
        std::int32_t(std::ceil(cellWidth * text::kBoxShiftFactor + cellWidth + text::kBoxExtra));
    const auto boxHeight =
        std::int32_t(std::ceil(cellHeight * 0.1f + cellHeight + text::kBoxExtra));
    const auto count = std::int32_t(missing.size());

    const GuiSession session;
    const std::lock_guard<std::mutex> guard(frameworkTextLock());
    // Each glyph gets a slot two boxes wide but only the left box is copied, so ink running past
    // one box does not land in the next glyph's. The strip starts out transparent.
    juce::Image strip(juce::Image::ARGB, 2 * boxWidth * count, boxHeight, true);
    {
        juce::Graphics g(strip);
        const juce::Font font = cellFont();
        const text::DrawingRecord* records = text::kStyleRecords[style == 0 ? 0 : 1];
        // The first record is drawn for all glyphs before the second, so the second lies on top.
        for (int pass = 0; pass < 2; ++pass) {
            g.setColour(juce::Colour(records[pass].argb));
            const float shiftRight = pass == 0 ? cellWidth * text::kBoxShiftFactor : 0.0f;
            const float baseline = font.getAscent() + records[pass].shiftDown * cellHeight;
            for (std::int32_t i = 0; i < count; ++i) {
                juce::GlyphArrangement glyph;
                glyph.addLineOfText(font, juce::String::charToString(juce::juce_wchar(missing[i])),
                                    float(i * 2 * boxWidth) + shiftRight, baseline);
                glyph.draw(g);
            }
        }
    }
    const juce::Image::BitmapData pixels(strip, juce::Image::BitmapData::readOnly);
    for (std::int32_t i = 0; i < count; ++i) {
        auto cell = std::make_unique<GlyphCell>();
        cell->source = {0, 0, boxWidth, boxHeight};
        // A row takes 16 bytes per pixel: four floats of four bytes.
        cell->image.allocate(
            ImageDesc(pixel::kFloat, 0, std::uint64_t(boxWidth) * 16, 0, cell->source, {}, 0, 0));
        if (cell->image.isAddressable())
            copyStraight(pixels, i * 2 * boxWidth, *cell);
        // A cell whose image could not be allocated is stored too, so the lookup finds an entry;
        // glyphCellsFor tries it again on the next request because it has no memory.
        map.cells[missing[i]] = std::move(cell);
    }
}

} // namespace

const GlyphCells& GlyphCells::metrics() {
    static std::once_flag once;
    static GlyphCells cells;
    // Threads arriving during the first measurement wait for it; later calls only read the result.
    std::call_once(once, [] { cells = measure(); });
    return cells;
}

std::vector<const GlyphCell*> glyphCellsFor(std::int32_t style, std::u32string_view codePoints) {
    GlyphMap& map = glyphMap(style);
    const std::lock_guard<std::mutex> guard(map.lock);
    std::vector<char32_t> missing;
    for (const char32_t c : codePoints) {
        const auto found = map.cells.find(c);
        // The search in missing keeps a repeated character from being rendered twice in one strip.
        if ((found == map.cells.end() || !found->second->image.hasMemory()) &&
            std::find(missing.begin(), missing.end(), c) == missing.end())
            missing.push_back(c);
    }
    if (!missing.empty())
        renderMissing(style, missing, map);
    // One pointer per code point, in order and with repeats, so a caller can step one cell per
    // entry. The map holds the cells through unique_ptr, so growing it moves the pointers and not
    // the cells.
    std::vector<const GlyphCell*> cells;
    cells.reserve(codePoints.size());
    for (const char32_t c : codePoints)
        cells.push_back(map.cells[c].get());
    return cells;
}

} // namespace me
