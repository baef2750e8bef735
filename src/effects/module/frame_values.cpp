/*
 * Turns one frame's slider values into a signed zoom change, that change and a curve value into a
 * zoom factor, and sizes the frame's margin.
 */
#include "effects/module/frame_values.h"

#include "effects/module/module_constants.h"

#include <algorithm>
#include <cmath>

namespace me::module {

ZoomValues zoomValues(const ZoomInputs& in) {
    ZoomValues out;
    // The lower bound keeps both divisions below away from zero.
    out.u = std::fmax(kMinZoomAmount, in.start / kSliderScale);
    if (in.fromTarget) {
        const float a = std::fmax(kMinZoomAmount, in.target / kSliderScale);
        // From 100 to 200 v is 1, from 200 to 100 it is -1; at curve value 1, zoomFactor makes
        // these 2 and 0.5.
        out.v = a > out.u ? a / out.u - 1.0f : -(out.u / a - 1.0f);
        out.l = 1.0f;
    } else {
        out.v = in.speed / kSliderScale;
        out.l = in.length;
    }
    return out;
}

float zoomFactor(const ZoomValues& zoom, float curveValue) {
    float exponent = curveValue * zoom.l;
    if (zoom.v < 0.0f)
        exponent = -exponent;
    return std::fmax(0.0f, std::pow(1.0f + std::fabs(zoom.v), exponent));
}

std::int32_t frameMargin(float largerEase, float blur) {
    const float pixels = largerEase / kSliderScale * kMarginFactor + blur * kMarginFactor;
    // NaN fails both comparisons and lands on 0.
    const float bounded = pixels >= 0.0f ? std::fmin(pixels, float(kMaxMargin)) : 0.0f;
    return std::int32_t(bounded) + kMarginPixels;
}

} // namespace me::module
