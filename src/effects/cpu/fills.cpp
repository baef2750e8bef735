/*
 * Fills all or part of a pair's working image with one colour, either replacing pixels or blending
 * over them. Integer shapes are clipped and share one row loop, while float rectangles go cell by
 * cell so that their edges are weighted by coverage. Only the working image is written.
 */
#include "effects/cpu/cpu_drawing.h"
#include "effects/cpu/cursors.h"
#include "effects/cpu/pixel_formats.h"

namespace me {
namespace {

// The empty pair is turned away before its descriptor is used for clipping.
IntRect drawableArea(const ImagePair& pair, const IntRect& rect) {
    if (pair.isEmpty())
        return {};
    return intersect(intersect(rect, pair.bounds), pair.working.desc().rect);
}

void fillArea(ImagePair& pair, const IntRect& area, const ColorF& colour, bool blend) {
    if (area.isEmpty())
        return;
    // An opaque blend is handled as a plain store, which saves reading the old pixels.
    const bool copy = !blend || colour.a == 1.0f;
    // Only a blend may stop here; a copy with alpha 0 still has to overwrite.
    if (blend && colour.a == 0.0f)
        return;
    RowCursor row = RowCursor::at(pair.working, area.x, area.y);
    for (std::int32_t y = 0; y < area.height; ++y, row.nextRow()) {
        std::byte* out = row.rowStart;
        if (copy) {
            for (std::int32_t x = 0; x < area.width; ++x, out += 16)
                storeWorking(out, colour);
            continue;
        }
        for (std::int32_t x = 0; x < area.width; ++x, out += 16) {
            ColorF w = loadWorking(out);
            blendOver(w, colour);
            storeWorking(out, w);
        }
    }
}

} // namespace

// Covers the working image's whole rect and ignores the pair's bounds, unlike the other fills.
void fillAll(ImagePair& pair, const ColorF& colour, bool blend) {
    if (!pair.isEmpty())
        fillArea(pair, pair.working.desc().rect, colour, blend);
}

void fillRect(ImagePair& pair, const IntRect& rect, const ColorF& colour, bool blend) {
    fillArea(pair, drawableArea(pair, rect), colour, blend);
}

void fillRectF(ImagePair& pair, const FloatRect& rect, const ColorF& colour, bool blend) {
    if (pair.isEmpty())
        return;
    FloatRect clip = rect;
    rectIntersectF(clip, pair.boundsF);
    rectIntersectF(clip, FloatRect::from(pair.working.desc().rect));
    if (clip.isEmpty())
        return;
    // A corner cell half covered on both axes gets weight 0.5 * 0.5 = 0.25.
    for (AreaCursor cell(pair.working, clip); !cell.atEnd(); cell.nextRow()) {
        for (; !cell.atRowEnd(); cell.nextPixel()) {
            applyCoverage(cell.address(), colour, cell.weight(), blend);
        }
    }
}

// Being a 1 x 1 rectangle, a position outside the bounds clips to nothing and is ignored.
void setPixel(ImagePair& pair, std::int32_t x, std::int32_t y, const ColorF& colour, bool blend) {
    fillArea(pair, drawableArea(pair, {x, y, 1, 1}), colour, blend);
}

} // namespace me
