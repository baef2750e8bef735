/*
 * Clips, unites, offsets and compares integer rectangles. Right and bottom edges are derived as
 * origin plus size, and results go back to origin and size only at the end.
 */
#include "host/layer/host_rect.h"

#include <algorithm>
#include <climits>

namespace me {
namespace {

// Rectangles come from the host: edges are formed in 64 bits and saturated back.
std::int32_t saturate(std::int64_t value) {
    return std::int32_t(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::int64_t right(const HostRect& r) {
    return std::int64_t(r.x) + r.width;
}

std::int64_t bottom(const HostRect& r) {
    return std::int64_t(r.y) + r.height;
}

} // namespace

// clip needs a size of zero or more, because std::clamp requires its low bound not to exceed its
// high one.
void clipRect(HostRect& r, const HostRect& clip) {
    const std::int64_t x0 = std::clamp<std::int64_t>(r.x, clip.x, right(clip));
    const std::int64_t y0 = std::clamp<std::int64_t>(r.y, clip.y, bottom(clip));
    // Taking max with x0 keeps the bounds ordered. With clip 0 to 8, r at 5 of width 10 ends as 5
    // to 8; r at 20 ends at 8 with width 0.
    const std::int64_t x1 = std::clamp<std::int64_t>(right(r), x0, std::max(x0, right(clip)));
    const std::int64_t y1 = std::clamp<std::int64_t>(bottom(r), y0, std::max(y0, bottom(clip)));
    r = {saturate(x0), saturate(y0), saturate(x1 - x0), saturate(y1 - y0)};
}

void clipRectOffset(HostRect& r, const HostRect& clip, HostPoint& offset) {
    const HostRect before = r;
    clipRect(r, clip);
    offset = {saturate(std::int64_t(r.x) - before.x), saturate(std::int64_t(r.y) - before.y)};
}

// An empty rectangle still counts by its position: {10, 10, 5, 5} grown by {0, 0, 0, 0} becomes
// {0, 0, 15, 15}.
void growRect(HostRect& r, const HostRect& bounds) {
    const std::int64_t x0 = std::min<std::int64_t>(r.x, bounds.x);
    const std::int64_t y0 = std::min<std::int64_t>(r.y, bounds.y);
    const std::int64_t x1 = std::max(right(r), right(bounds));
    const std::int64_t y1 = std::max(bottom(r), bottom(bounds));
    r = {saturate(x0), saturate(y0), saturate(x1 - x0), saturate(y1 - y0)};
}

HostPoint addPoint(HostPoint p, HostPoint q) {
    return {saturate(std::int64_t(p.x) + q.x), saturate(std::int64_t(p.y) + q.y)};
}

// Shared edges count as inside.
bool rectInside(const HostRect& inner, const HostRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && right(inner) <= right(outer) &&
           bottom(inner) <= bottom(outer);
}

} // namespace me
