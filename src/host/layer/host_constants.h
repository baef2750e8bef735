#pragma once

// The constants of the build that the host wrappers leave open: rounding of scaled sizes,
// centring factors, tolerances, the field variant's factors, the drawn control's look and the
// bounds of a node search.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace me::host {

// Float-to-integer rule of scaled sizes: nearest, halves away from zero, saturating; NaN is 0.
inline std::int32_t roundToInt(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    return std::int32_t(std::round(std::fmax(kMin, std::fmin(kMax, value))));
}

// Truncation toward zero into 64 bits; false for a value that has no such integer.
inline bool truncateToInt64(double value, std::int64_t& out) {
    // 2^63 is exact as a double; every double below it in magnitude truncates into range.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(value > -kLimit && value < kLimit))
        return false;
    out = std::int64_t(value);
    return true;
}

// Centring: the share of a size difference that goes before the layer (geometry c and k).
inline constexpr double kCentreFactor = 0.5;
// How far the request's width may stray from the scaled reference width before the buffer
// origin is shifted to centre it.
inline constexpr double kRequestSizeTolerance = 0.001;

// The layer test: a time factor within this of 1.0 is unchanged time.
inline constexpr double kTimeFactorTolerance = 1e-4;
// The field variant of a time range: time scale, first, second and third time, each doubled.
inline constexpr std::array<double, 4> kFieldFactors{2.0, 2.0, 2.0, 2.0};
// A third time closer than this to 0 becomes 1.0.
inline constexpr double kThirdTimeFloor = 1e-6;
// Timecodes: a rate further than this from its rounded value counts at the rounded rate; the
// bias keeps a frame that lands a rounding error below a whole number in that frame.
inline constexpr double kRateTolerance = 0.01;
inline constexpr double kFrameBias = 1e-6;

// The drawn curve control.
inline constexpr float kDimFactor = 0.5f;
inline constexpr float kCurvePenWidth = 1.5f;
inline constexpr float kCurveLowerMargin = -0.05f;
inline constexpr float kCurveUpperMargin = 0.05f;
inline constexpr float kReferenceLevel1 = 0.0f;
inline constexpr float kReferenceLevel2 = 1.0f;
inline constexpr std::int16_t kCurveControlWidth = 267;
inline constexpr std::int16_t kCurveControlHeight = 150;

// Node searches: how deep a walk may go and how many nodes one search may ask for before it ends
// as "not found", so a cyclic or huge graph cannot exhaust the stack or the call.
inline constexpr int kMaxSearchDepth = 64;
inline constexpr int kMaxSearchVisits = 4096;

} // namespace me::host
