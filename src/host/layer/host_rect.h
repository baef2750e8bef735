#pragma once

// Integer rectangles of host buffers and layers, and the few operations the geometry needs.

#include <cstdint>

namespace me {

struct HostRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const HostRect&) const = default;
};

struct HostPoint {
    std::int32_t x = 0, y = 0;
    bool operator==(const HostPoint&) const = default;
};

// r becomes its intersection with clip; an empty intersection keeps a zero size at the position
// clamped into clip.
void clipRect(HostRect& r, const HostRect& clip);
// The same; `offset` is how far the origin moved.
void clipRectOffset(HostRect& r, const HostRect& clip, HostPoint& offset);
// r grows to cover bounds as well.
void growRect(HostRect& r, const HostRect& bounds);
HostPoint addPoint(HostPoint p, HostPoint q);
// Whether inner lies inside outer.
bool rectInside(const HostRect& inner, const HostRect& outer);

} // namespace me
