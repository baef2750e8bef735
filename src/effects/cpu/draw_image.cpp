#include "effects/cpu/cpu_drawing.h"
#include "effects/cpu/cursors.h"
#include "effects/cpu/pixel_formats.h"
#include "effects/render_constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace me {
namespace {

template <typename Format>
ColorF sampleAreaOf(const CpuImage& source, const FloatRect& area) {
    float sr = 0.0f, sg = 0.0f, sb = 0.0f, sa = 0.0f, total = 0.0f;
    for (AreaCursor cell(source, area); !cell.atEnd(); cell.nextRow()) {
        for (; !cell.atRowEnd(); cell.nextPixel()) {
            const float w = cell.weight();
            const ColorF p = loadPixel<Format>(cell.address());
            const float wa = w * p.a;
            sr += wa * p.r;
            sg += wa * p.g;
            sb += wa * p.b;
            sa += wa;
            total += w;
        }
    }
    if (!(total > 0.0f))
        return {};
    const float a = sa / total;
    if (a > 0.0f) {
        const float inverse = 1.0f / (a * total);
        return {sr * inverse, sg * inverse, sb * inverse, a};
    }
    return {sr, sg, sb, a};
}

template <typename Format>
void drawUnscaled(ImagePair& pair, const CpuImage& source, std::int32_t sx, std::int32_t sy,
                  std::int32_t dx, std::int32_t dy, std::int32_t width, std::int32_t height,
                  bool blend) {
    RowCursor s = RowCursor::at(source, sx, sy);
    RowCursor d = RowCursor::at(pair.working, dx, dy);
    constexpr bool kPlainCopy = Format::kType == pixel::kFloat && !Format::kBgr;
    for (std::int32_t row = 0; row < height; ++row, s.nextRow(), d.nextRow()) {
        const std::byte* in = s.rowStart;
        std::byte* out = d.rowStart;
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

// Each destination cell of clip (inside placement) takes the area of the source that the
// placement maps it to, clipped to sourceClip.
template <typename Format>
void drawSampled(ImagePair& pair, const CpuImage& source, const FloatRect& sourcePlacement,
                 const FloatRect& placement, const FloatRect& clip, const FloatRect& sourceClip,
                 float scaleX, float scaleY, bool blend) {
    for (AreaCursor cell(pair.working, clip); !cell.atEnd(); cell.nextRow()) {
        const float y0 = std::max(float(cell.y()), clip.y);
        const float y1 = std::min(float(cell.y() + 1), clip.bottom());
        for (; !cell.atRowEnd(); cell.nextPixel()) {
            const float x0 = std::max(float(cell.x()), clip.x);
            const float x1 = std::min(float(cell.x() + 1), clip.right());
            FloatRect area{sourcePlacement.x + (x0 - placement.x) * scaleX,
                           sourcePlacement.y + (y0 - placement.y) * scaleY, (x1 - x0) * scaleX,
                           (y1 - y0) * scaleY};
            rectIntersectF(area, sourceClip);
            if (area.isEmpty())
                continue;
            const ColorF colour = sampleAreaOf<Format>(source, area);
            ColorF w = loadWorking(cell.address());
            if (blend)
                blendOverCoverage(w, colour, cell.weight());
            else
                copyCoverage(w, colour, cell.weight());
            storeWorking(cell.address(), w);
        }
    }
}

bool canDraw(const ImagePair& pair, const CpuImage& source) {
    return !pair.isEmpty() && pair.working.desc().pixelType == pixel::kFloat &&
           source.isAddressable();
}

void drawPlaced(ImagePair& pair, const CpuImage& source, const FloatRect& sourcePlacement,
                const FloatRect& placement, const FloatRect& sourceClip, float scaleX, float scaleY,
                bool blend) {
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
    if (sourceRect.width == destinationRect.width && sourceRect.height == destinationRect.height) {
        const std::int32_t ox = std::max(sc.x - sourceRect.x, dc.x - destinationRect.x);
        const std::int32_t oy = std::max(sc.y - sourceRect.y, dc.y - destinationRect.y);
        const std::int32_t ex = std::min(sc.right() - sourceRect.x, dc.right() - destinationRect.x);
        const std::int32_t ey =
            std::min(sc.bottom() - sourceRect.y, dc.bottom() - destinationRect.y);
        if (ex <= ox || ey <= oy)
            return;
        withPixelFormat(source.desc(), [&](auto format) {
            drawUnscaled<decltype(format)>(pair, source, sourceRect.x + ox, sourceRect.y + oy,
                                           destinationRect.x + ox, destinationRect.y + oy, ex - ox,
                                           ey - oy, blend);
        });
        return;
    }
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
    if (std::fabs(scaleX - 1.0f) <= cpu::kUnitScaleTolerance &&
        std::fabs(scaleY - 1.0f) <= cpu::kUnitScaleTolerance)
        scaleX = scaleY = 1.0f;
    drawPlaced(pair, source, FloatRect::from(sourceRect), destinationRect, FloatRect::from(sc),
               scaleX, scaleY, blend);
}

} // namespace me
