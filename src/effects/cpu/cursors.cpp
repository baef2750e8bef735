/*
 * Turns integer positions and float rectangles into pointer walks over an image's pixels. Each
 * axis of a rectangle becomes a span of cells with edge weights, and the area walk steps through
 * both spans, giving an address and a weight per cell. Callers run a row to its end before calling
 * nextRow, which rewinds the column.
 */
#include "effects/cpu/cursors.h"

#include "effects/render_constants.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace me {

RowCursor RowCursor::at(const CpuImage& image, std::int32_t x, std::int32_t y) {
    RowCursor cursor;
    const auto& d = image.desc();
    cursor.pixelStep = std::ptrdiff_t(d.bytesPerPixel);
    cursor.rowStep = d.bottomUp ? -std::ptrdiff_t(d.rowBytes) : std::ptrdiff_t(d.rowBytes);
    cursor.rowStart = cursor.current = image.pixelAddress(x, y);
    return cursor;
}

// Neither x nor y may lie before the rect's origin: the differences become unsigned before
// scaling.
RowCursor RowCursor::raw(const CpuImage& image, std::int32_t x, std::int32_t y) {
    RowCursor cursor;
    const auto& d = image.desc();
    cursor.pixelStep = std::ptrdiff_t(d.bytesPerPixel);
    cursor.rowStep = std::ptrdiff_t(d.rowBytes);
    cursor.rowStart = cursor.current = image.memory().data() +
                                       std::uint64_t(x - d.rect.x) * d.bytesPerPixel +
                                       std::uint64_t(y - d.rect.y) * d.rowBytes;
    return cursor;
}

CoverageSpan CoverageSpan::of(float p, float q) {
    CoverageSpan span;
    span.first = std::int32_t(std::floor(p + cpu::kCoverageBias));
    span.last = std::int32_t(std::floor(q + cpu::kCoverageBias));
    if (span.first == span.last) {
        span.firstWeight = q - p;
        return span;
    }
    // With a negligible bias, [1.25, 3.5) touches cells 1 to 3 and the first weighs 1 - 0.25 =
    // 0.75.
    span.firstWeight = 1.0f - (p - float(span.first));
    span.lastWeight = q - float(span.last);
    // A sliver is dropped and the cell before it becomes the last, fully covered one.
    if (span.lastWeight < cpu::kCoverageThreshold) {
        span.lastWeight = 1.0f;
        --span.last;
    }
    return span;
}

// Moves the cells but leaves the weights alone; low must not exceed high.
void CoverageSpan::clampTo(std::int32_t low, std::int32_t high) {
    first = std::clamp(first, low, high);
    last = std::clamp(last, low, high);
}

AreaCursor::AreaCursor(const CpuImage& image, const FloatRect& area)
    : rect_(image.desc().rect), xs_(CoverageSpan::of(area.x, area.right())),
      ys_(CoverageSpan::of(area.y, area.bottom())), x_(xs_.first), y_(ys_.first),
      wx_(xs_.firstWeight), wy_(ys_.firstWeight) {
    // Rounding may put an edge cell just outside the image; the walk never leaves it.
    xs_.clampTo(rect_.x, rect_.right() - 1);
    ys_.clampTo(rect_.y, rect_.bottom() - 1);
    // The initialisers read the spans before clamping, so the position is taken again before its
    // address is computed.
    x_ = xs_.first;
    y_ = ys_.first;
    const auto& d = image.desc();
    pixelStep_ = std::ptrdiff_t(d.bytesPerPixel);
    rowStep_ = d.bottomUp ? -std::ptrdiff_t(d.rowBytes) : std::ptrdiff_t(d.rowBytes);
    rowStart_ = current_ = image.pixelAddress(x_, y_);
}

void AreaCursor::nextRow() {
    ++y_;
    wy_ = ys_.weightAt(y_);
    x_ = xs_.first;
    wx_ = xs_.firstWeight;
    rowStart_ += rowStep_;
    current_ = rowStart_;
}

std::pair<float, float> AreaCursor::position() const {
    return {float(x_ - rect_.x) / float(rect_.width), float(y_ - rect_.y) / float(rect_.height)};
}

} // namespace me
