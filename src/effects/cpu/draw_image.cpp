/*
 * Draws a source image into a pair's float working image, and averages the colour of a source
 * area. The public calls reject unusable images and clip their rectangles; integer rectangles of
 * equal size then go to a row-by-row copy or blend. Everything else maps each destination cell
 * back to a source area, averages that area and applies the result with the destination cell's own
 * coverage. The pixel format is chosen once per call, outside the pixel loops, through templates.
 */
#include "effects/cpu/cpu_drawing.h"
#include "effects/cpu/cursors.h"
#include "effects/cpu/pixel_formats.h"
#include "effects/render_constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace me {
namespace {

// The spans of a source area along one axis, kept inside the source's cells [low, high).
CoverageSpan sourceSpan(float p, float q, std::int32_t low, std::int32_t high) {
    // The upper limit is exclusive, so the last usable cell is high - 1; the range must hold at
    // least one cell.
    CoverageSpan span = CoverageSpan::of(p, q);
    span.clampTo(low, high - 1);
    return span;
}

// Averages the cells of two spans weighted by coverage and alpha, so transparent pixels do not
// tint the result. Opaque red and a fully transparent pixel at weight 0.5 each give sr = 0.5, sa =
// 0.5 and total = 1, which returns red 1 with alpha 0.5. The spans must already lie inside the
// source, as no address is checked here.
template <typename Format>
ColorF sampleSpans(const CpuImage& source, const CoverageSpan& xs, const CoverageSpan& ys) {
    float sr = 0.0f, sg = 0.0f, sb = 0.0f, sa = 0.0f, total = 0.0f;
    const auto& d = source.desc();
    const std::ptrdiff_t rowStep =
        d.bottomUp ? -std::ptrdiff_t(d.rowBytes) : std::ptrdiff_t(d.rowBytes);
    const std::byte* row = source.pixelAddress(xs.first, ys.first);
    for (std::int32_t y = ys.first; y <= ys.last; ++y, row += rowStep) {
        const float wy = ys.weightAt(y);
        const std::byte* p = row;
        for (std::int32_t x = xs.first; x <= xs.last; ++x, p += d.bytesPerPixel) {
            const float w = xs.weightAt(x) * wy;
            const ColorF c = loadPixel<Format>(p);
            const float wa = w * c.a;
            sr += wa * c.r;
            sg += wa * c.g;
            sb += wa * c.b;
            sa += wa;
            total += w;
        }
    }
    // Written as a negation so that a NaN total also ends here, before the division.
    if (!(total > 0.0f))
        return {};
    const float a = sa / total;
    // Undoes the alpha weighting, as a * total equals sa; a mean alpha of 0 has to skip this
    // division.
    if (a > 0.0f) {
        const float inverse = 1.0f / (a * total);
        return {sr * inverse, sg * inverse, sb * inverse, a};
    }
    return {sr, sg, sb, a};
}

template <typename Format>
ColorF sampleAreaOf(const CpuImage& source, const FloatRect& area) {
    const IntRect& r = source.desc().rect;
    return sampleSpans<Format>(source, sourceSpan(area.x, area.right(), r.x, r.right()),
                               sourceSpan(area.y, area.bottom(), r.y, r.bottom()));
}

template <typename Format>
void drawUnscaled(ImagePair& pair, const CpuImage& source, std::int32_t sx, std::int32_t sy,
                  std::int32_t dx, std::int32_t dy, std::int32_t width, std::int32_t height,
                  bool blend) {
    // Rows go in the source's memory order, so a bottom-up source streams forward like a
    // top-down one.
    const bool upward = source.desc().bottomUp != 0;
    // A bottom-up image keeps its last picture row lowest in memory, so the walk begins there and
    // steps by -1. Both cursors start at the same picture row and take the same step, which keeps
    // source and destination rows paired.
    const std::int32_t firstRow = upward ? height - 1 : 0;
    const std::int32_t step = upward ? -1 : 1;
    RowCursor s = RowCursor::at(source, sx, sy + firstRow);
    RowCursor d = RowCursor::at(pair.working, dx, dy + firstRow);
    constexpr bool kPlainCopy = Format::kType == pixel::kFloat && !Format::kBgr;
    for (std::int32_t row = 0; row < height; ++row, s.nextRow(step), d.nextRow(step)) {
        const std::byte* in = s.rowStart;
        std::byte* out = d.rowStart;
        // Float RGBA source pixels already have the working layout of 16 bytes each, so a whole
        // row moves at once. Blending still has to read the destination pixel by pixel.
        if (!blend && kPlainCopy) {
            std::memmove(out, in, std::size_t(width) * 16);
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x, in += s.pixelStep, out += 16) {
            const ColorF p = loadPixel<Format>(in);
            if (blend) {
                ColorF w = loadWorking(out);
                blendOver(w, p);
                storeWorking(out, w);
            } else {
                storeWorking(out, p);
            }
        }
    }
}

// The source cells behind each destination cell of one axis: the cell's covered part of
// [clipStart, clipEnd) mapped into the source and clipped to [sourceStart, sourceEnd); an
// empty span where nothing of the source lies behind it.
struct AxisMap {
    std::vector<CoverageSpan> spans;
    std::vector<std::uint8_t> empty;
};

// Handles one axis on its own, so a column's or row's span is worked out once and reused for the
// whole image. Halving a 4-cell source placed at 0 has scale 2: destination cell 1 covers [1, 2),
// which maps to source [2, 4). Entry i belongs to cell firstCell + i.
AxisMap mapAxis(std::int32_t firstCell, std::int32_t lastCell, float clipStart, float clipEnd,
                float placementStart, float sourcePlacementStart, float scale, float sourceStart,
                float sourceEnd, std::int32_t sourceLow, std::int32_t sourceHigh) {
    AxisMap map;
    const auto count = std::size_t(std::max(lastCell - firstCell + 1, 0));
    map.spans.resize(count);
    map.empty.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto cell = float(firstCell + std::int32_t(i));
        // Only the part of the cell inside the clip is mapped, so a partly covered edge cell does
        // not pick up source from beyond the clip.
        const float c0 = std::max(cell, clipStart), c1 = std::min(cell + 1.0f, clipEnd);
        const float start = sourcePlacementStart + (c0 - placementStart) * scale;
        const float p = std::max(start, sourceStart);
        const float q = std::min(start + (c1 - c0) * scale, sourceEnd);
        // The negated comparison also marks a NaN range as empty; such an entry keeps a default
        // span that must not be sampled.
        map.empty[i] = !(q > p);
        if (!map.empty[i])
            map.spans[i] = sourceSpan(p, q, sourceLow, sourceHigh);
    }
    return map;
}

// Both tables are built from the cursor's clamped spans, so i and j advance in step with its
// columns and rows. The average is normalised by its own weights, which is why the destination
// cell's coverage is applied separately.
template <typename Format>
void drawSampled(ImagePair& pair, const CpuImage& source, const FloatRect& sourcePlacement,
                 const FloatRect& placement, const FloatRect& clip, const FloatRect& sourceClip,
                 float scaleX, float scaleY, bool blend) {
    AreaCursor cell(pair.working, clip);
    const IntRect& r = source.desc().rect;
    const AxisMap xs =
        mapAxis(cell.xSpan().first, cell.xSpan().last, clip.x, clip.right(), placement.x,
                sourcePlacement.x, scaleX, sourceClip.x, sourceClip.right(), r.x, r.right());
    const AxisMap ys =
        mapAxis(cell.ySpan().first, cell.ySpan().last, clip.y, clip.bottom(), placement.y,
                sourcePlacement.y, scaleY, sourceClip.y, sourceClip.bottom(), r.y, r.bottom());
    for (std::size_t j = 0; !cell.atEnd(); cell.nextRow(), ++j) {
        for (std::size_t i = 0; !cell.atRowEnd(); cell.nextPixel(), ++i) {
            if (ys.empty[j] || xs.empty[i])
                continue;
            const ColorF colour = sampleSpans<Format>(source, xs.spans[i], ys.spans[j]);
            applyCoverage(cell.address(), colour, cell.weight(), blend);
        }
    }
}

// The drawing loops step through the working image by 16 bytes, so anything but float is refused.
bool canDraw(const ImagePair& pair, const CpuImage& source) {
    return !pair.isEmpty() && pair.working.desc().pixelType == pixel::kFloat &&
           source.isAddressable();
}

void drawPlaced(ImagePair& pair, const CpuImage& source, const FloatRect& sourcePlacement,
                const FloatRect& placement, const FloatRect& sourceClip, float scaleX, float scaleY,
                bool blend) {
    // The clip shrinks while placement stays whole, because the mapping measures its distances
    // from the unclipped start. The clip must not be empty when the area cursor is built.
    FloatRect clip = placement;
    rectIntersectF(clip, pair.boundsF);
    rectIntersectF(clip, FloatRect::from(pair.working.desc().rect));
    if (clip.isEmpty() || sourceClip.isEmpty())
        return;
    withPixelFormat(source.desc(), [&](auto format) {
        drawSampled<decltype(format)>(pair, source, sourcePlacement, placement, clip, sourceClip,
                                      scaleX, scaleY, blend);
    });
}

} // namespace

ColorF sampleArea(const CpuImage& source, const FloatRect& area) {
    ColorF result;
    if (!source.isAddressable() || area.isEmpty())
        return result;
    // An unknown pixel type never runs the lambda, so the default colour is returned.
    withPixelFormat(source.desc(),
                    [&](auto format) { result = sampleAreaOf<decltype(format)>(source, area); });
    return result;
}

void drawImage(ImagePair& pair, const CpuImage& source, const IntRect& sourceRect,
               const IntRect& destinationRect, bool blend) {
    if (!canDraw(pair, source))
        return;
    const IntRect sc = intersect(sourceRect, source.desc().rect);
    const IntRect dc = intersect(intersect(destinationRect, pair.bounds), pair.working.desc().rect);
    if (sc.isEmpty() || dc.isEmpty())
        return;
    // Equal sizes need no resampling. The offsets are measured from each rectangle's own corner,
    // and the larger one satisfies both clips: with destinationRect.x = -3, bounds from 0 and an
    // unclipped source, ox is 3 and source column 3 lands on destination column 0.
    if (sourceRect.width == destinationRect.width && sourceRect.height == destinationRect.height) {
        const std::int32_t ox = std::max(sc.x - sourceRect.x, dc.x - destinationRect.x);
        const std::int32_t oy = std::max(sc.y - sourceRect.y, dc.y - destinationRect.y);
        const std::int32_t ex = std::min(sc.right() - sourceRect.x, dc.right() - destinationRect.x);
        const std::int32_t ey =
            std::min(sc.bottom() - sourceRect.y, dc.bottom() - destinationRect.y);
        // Each clipped rectangle can be non-empty while they share no offset, as when the source
        // has only the left half and the bounds show only the right.
        if (ex <= ox || ey <= oy)
            return;
        withPixelFormat(source.desc(), [&](auto format) {
            drawUnscaled<decltype(format)>(pair, source, sourceRect.x + ox, sourceRect.y + oy,
                                           destinationRect.x + ox, destinationRect.y + oy, ex - ox,
                                           ey - oy, blend);
        });
        return;
    }
    // The non-empty dc above rules out a zero destination size. Scales come from the full
    // rectangles, since clipped ones would stretch the picture.
    const float scaleX = float(sourceRect.width) / float(destinationRect.width);
    const float scaleY = float(sourceRect.height) / float(destinationRect.height);
    drawPlaced(pair, source, FloatRect::from(sourceRect), FloatRect::from(destinationRect),
               FloatRect::from(sc), scaleX, scaleY, blend);
}

void drawImageF(ImagePair& pair, const CpuImage& source, const IntRect& sourceRect,
                const FloatRect& destinationRect, bool blend) {
    if (!canDraw(pair, source) || destinationRect.isEmpty())
        return;
    const IntRect sc = intersect(sourceRect, source.desc().rect);
    if (sc.isEmpty())
        return;
    float scaleX = float(sourceRect.width) / destinationRect.width;
    float scaleY = float(sourceRect.height) / destinationRect.height;
    // Snaps a nearly equal size to exactly 1, as a small error grows with distance: 0.00001 shifts
    // the sample by 0.02 cells at cell 2000. Fractional positions still go through area sampling.
    if (std::fabs(scaleX - 1.0f) <= cpu::kUnitScaleTolerance &&
        std::fabs(scaleY - 1.0f) <= cpu::kUnitScaleTolerance)
        scaleX = scaleY = 1.0f;
    drawPlaced(pair, source, FloatRect::from(sourceRect), destinationRect, FloatRect::from(sc),
               scaleX, scaleY, blend);
}

} // namespace me
