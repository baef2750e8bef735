#pragma once

#include "gpu/passes/module/frame_timing.h"
#include "runtime/values/easing_curve.h"
#include "runtime/values/vector_math.h"

#include <cstdint>
#include <vector>

namespace me {

// How the module effect turns a curve value into a scale: the value is mirrored and offset,
// then (1 + |h|) is raised to ±l times it, the sign following h's.
struct SampleShaping {
    bool mirror = false;
    bool offset = false;
    float gain = 1.0f;       // g
    float exponent = 0.0f;   // h
    float multiplier = 1.0f; // l

    // Never negative; 1 whenever h is 0.
    float shape(float curveValue) const { return shapeWithSign(curveValue, sign()); }
    // The shape with the sign of h reversed.
    float reversedShape(float curveValue) const { return shapeWithSign(curveValue, -sign()); }
    float scaled(float curveValue) const { return gain * shape(curveValue); }

private:
    float sign() const { return exponent < 0 ? -1.0f : 1.0f; }
    float shapeWithSign(float curveValue, float sign) const;
};

inline constexpr std::uint64_t kSampleValueBytes = 4;

// The samples a value buffer of `bufferBytes` holds, of the `n` asked for.
std::int32_t clampSampleCount(std::int32_t n, std::uint64_t bufferBytes);

// The curve position of sample i of n, spread over `window` about the frame's own position.
// A duration that is not positive and finite spreads nothing: every sample sits at the frame.
float samplePosition(const FrameTiming& timing, const SampleShaping& shaping, float window,
                     std::int32_t i, std::int32_t n);

// The n sample values (n already clamped), in sample order.
std::vector<float> sampleValues(const EasingCurve& curve, const FrameTiming& timing,
                                const SampleShaping& shaping, float window, std::int32_t n);

} // namespace me
