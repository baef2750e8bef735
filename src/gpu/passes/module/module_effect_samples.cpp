/*
 * Samples an easing curve at evenly indexed positions around the current frame and turns each
 * reading into a scale factor. The count is meant to pass through clampSampleCount first;
 * sampleValues then asks samplePosition where each index falls and shapes the curve's value there.
 */
#include "gpu/passes/module/module_effect_samples.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace me {

float SampleShaping::shapeWithSign(float curveValue, float sign) const {
    const float y = mirrorAndOffset(curveValue, mirror, offset);
    // With h = 1, l = 1 and y = 0.5 this gives 2^0.5, about 1.41, and the reversed sign gives
    // 2^-0.5, about 0.71.
    return maxf(0.0f, std::pow(1.0f + std::fabs(exponent), sign * multiplier * y));
}

std::int32_t clampSampleCount(std::int32_t n, std::uint64_t bufferBytes) {
    // Capped at the int32 maximum so that the narrowing below cannot overflow; ten bytes hold two
    // samples, the odd two bytes being ignored.
    const std::uint64_t held = std::min<std::uint64_t>(
        bufferBytes / kSampleValueBytes, std::uint64_t(std::numeric_limits<std::int32_t>::max()));
    return n <= 0 ? 0 : std::int32_t(std::min<std::uint64_t>(std::uint64_t(n), held));
}

float samplePosition(const FrameTiming& timing, const SampleShaping& shaping, float window,
                     std::int32_t i, std::int32_t n) {
    const float c0 = mirrorAndOffset(timing.progress, shaping.mirror, shaping.offset);
    const bool spread = timing.duration > 0 && std::isfinite(timing.duration);
    // The spread is added between the two mappings, so the window lies in mirrored and offset
    // coordinates.
    const float t = spread ? centredGridOffset(c0, timing.duration, float(i) + kB, window, n) : c0;
    return offsetAndMirror(t, shaping.mirror, shaping.offset);
}

std::vector<float> sampleValues(const EasingCurve& curve, const FrameTiming& timing,
                                const SampleShaping& shaping, float window, std::int32_t n) {
    std::vector<float> values(std::size_t(std::max(n, 0)), 0.0f);
    for (std::int32_t i = 0; i < n; ++i)
        values[std::size_t(i)] =
            shaping.scaled(curve.valueAt(samplePosition(timing, shaping, window, i, n), 0));
    return values;
}

} // namespace me
