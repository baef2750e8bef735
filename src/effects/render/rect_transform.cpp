/*
 * Computes the rectangle a layer transform makes of another, either by margins or as a bounding
 * union. Margins are worked out one axis at a time.
 */
#include "effects/render/rect_transform.h"

#include <algorithm>
#include <cmath>

namespace me {
namespace {

// One axis of the pixel-margin rule: the two edges, collapsed when they cross.
void marginEdges(std::int32_t start, std::int32_t size, float factor, float before, float after,
                 std::int32_t& low, std::int32_t& high) {
    // Positive margins widen. Start 10, size 100, factor 0.5 and margins of 3 give low 10 -
    // floor(1.5) = 9 and high 110 + ceil(1.5) = 112.
    low = start - std::int32_t(std::floor(factor * before));
    high = start + size + std::int32_t(std::ceil(factor * after));
    if (high >= low)
        return;
    // Crossed edges collapse to the centre, clamped between high and low. For start 10 and size
    // 100 the centre is 60: edges 70 and 50 both become 60, while 130 and 110 both become 110.
    const auto centre = std::int32_t(float(start) + float(size) * 0.5f);
    if (centre < high)
        low = high;
    else if (low >= centre)
        high = low = centre;
    else
        high = low;
}

} // namespace

IntRect mapRect(const RectTransform& transform, const IntRect& r, const IntRect& second,
                std::int32_t scaleX, std::int32_t scaleY, float fx, float fy) {
    switch (transform.kind) {
    case RectTransform::kUnion: {
        const std::int32_t x = std::min(r.x, second.x), y = std::min(r.y, second.y);
        return {x, y, std::max(r.right(), second.right()) - x,
                std::max(r.bottom(), second.bottom()) - y};
    }
    case RectTransform::kScaledMargins:
    case RectTransform::kPixelMargins: {
        float left = transform.left, right = transform.right;
        float top = transform.top, bottom = transform.bottom;
        // Scaled margins are first multiplied by the layer's integers; fx and fy then apply to
        // both kinds.
        if (transform.kind == RectTransform::kScaledMargins) {
            left *= float(scaleX);
            right *= float(scaleX);
            top *= float(scaleY);
            bottom *= float(scaleY);
        }
        std::int32_t x0, x1, y0, y1;
        marginEdges(r.x, r.width, fx, left, right, x0, x1);
        marginEdges(r.y, r.height, fy, top, bottom, y0, y1);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    // Identity and any unknown kind leave the rectangle unchanged.
    default:
        return r;
    }
}

} // namespace me
