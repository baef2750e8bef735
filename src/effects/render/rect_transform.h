#pragma once

#include "runtime/values/image_desc.h"

#include <cstdint>

namespace me {

// How the layer geometry widens or narrows a rectangle at a time.
struct RectTransform {
    enum Kind : std::int32_t {
        kIdentity = 0,
        kScaledMargins = 1, // margins in units of the layer's two scale integers
        kPixelMargins = 2,
        kUnion = 3, // bounding rectangle with a second rectangle
    };
    std::int32_t kind = kIdentity;
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
};

// Applies the transform to r with factors (fx, fy). Margins that cross collapse the rectangle
// to width or height 0 at its clamped centre.
IntRect mapRect(const RectTransform& transform, const IntRect& r, const IntRect& second,
                std::int32_t scaleX, std::int32_t scaleY, float fx, float fy);

} // namespace me
