#pragma once

// The numbers the module effect's passes take from one frame's parameter values: the zoom
// amounts, the signed change and its level, the curve value and the zoom it gives, and the
// margin around the frame.

#include <cstdint>

namespace me::module {

struct ZoomInputs {
    bool fromTarget = false; // the zoom method's second item: from a start to a target
    float start = 0.0f;      // slider values, before the slider scale
    float target = 0.0f;
    float speed = 0.0f;
    float length = 0.0f; // the frame timing's length in seconds
};

struct ZoomValues {
    float u = 0.0f; // the start amount
    float v = 0.0f; // the signed change
    float l = 0.0f; // its level
};

ZoomValues zoomValues(const ZoomInputs& in);
// The zoom for the curve value F: (1 + |v|) to the power F * l, the power negated for v < 0.
float zoomFactor(const ZoomValues& zoom, float curveValue);
// The margin for the larger ease control and the blur (slider values), pixels added; a value
// that is not a number gives the least margin, a huge one the most.
std::int32_t frameMargin(float largerEase, float blur);

inline constexpr std::int32_t kMaxMargin = 4096;

} // namespace me::module
