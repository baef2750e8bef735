/*
 * Turns a seed, an index and a salt into a number within a range, with a new engine for each draw
 * so that no state passes between calls. The seededUniform forms take a fraction from seededUnit,
 * let seededOffset scale and step it, and add the result to low.
 */
#include "params/seeded_uniform.h"

#include "runtime/values/saturating_cast.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace me {

namespace {

// How close to a whole number of steps a range must be to count as one.
constexpr double kStepTolerance = 1e-6;

} // namespace

std::uint32_t seededEngineSeed(std::int32_t seed, std::int32_t index, std::int32_t salt) {
    return std::uint32_t(seed) + std::uint32_t(index) * 100u + std::uint32_t(salt);
}

double seededUnit(std::int32_t seed, std::int32_t index, std::int32_t salt) {
    std::mt19937 engine(seededEngineSeed(seed, index, salt));
    // The divisor is one more than the engine's highest output, so the result stays below 1.
    return double(engine()) / 4294967296.0;
}

double seededOffset(double diff, double u, double step) {
    if (!(step > 0.0))
        return diff * u;
    const double steps = diff / step;
    // Rounding can put a whole count just below or just above the integer: 0.3 / 0.1 comes out
    // slightly under 3, with a fraction near 1. Both ends are therefore accepted.
    const double fraction = std::fabs(steps - std::trunc(steps));
    const bool wholeSteps = fraction < kStepTolerance || fraction > 1.0 - kStepTolerance;
    // Widening by almost one step lets the top value occur. For diff 10 and step 5, t is 14.999995
    // * u: u 0.5 gives offset 5 and u 0.9 gives 10. Without it, 10 would never be reached.
    const double t = wholeSteps ? (diff + step * (1.0 - kStepTolerance)) * u : diff * u;
    double offset = std::max(std::floor(t / step) * step, 0.0);
    // k * step can land an ulp beyond a range of k steps.
    if (diff >= 0.0)
        offset = std::min(offset, diff);
    return offset;
}

std::int32_t seededUniform(std::int32_t low, std::int32_t high, std::int32_t seed,
                           std::int32_t index, std::int32_t salt, std::int32_t step) {
    // Subtracting as doubles avoids overflow when the limits span more than the 32-bit range.
    const double offset =
        seededOffset(double(high) - double(low), seededUnit(seed, index, salt), double(step));
    return saturatingCast<std::int32_t>(double(low) + std::trunc(offset));
}

std::uint64_t seededUniform(std::uint64_t low, std::uint64_t high, std::int32_t seed,
                            std::int32_t index, std::int32_t salt, std::int64_t step) {
    // Subtracting the smaller from the larger keeps the unsigned difference from wrapping; the
    // sign is restored in the double.
    const double diff = high >= low ? double(high - low) : -double(low - high);
    const double offset =
        std::trunc(seededOffset(diff, seededUnit(seed, index, salt), double(step)));
    if (offset >= 0.0)
        return low + saturatingCast<std::uint64_t>(offset);
    return low - saturatingCast<std::uint64_t>(-offset);
}

float seededUniform(float low, float high, std::int32_t seed, std::int32_t index, std::int32_t salt,
                    float step) {
    return float(seededUniform(double(low), double(high), seed, index, salt, double(step)));
}

double seededUniform(double low, double high, std::int32_t seed, std::int32_t index,
                     std::int32_t salt, double step) {
    return low + seededOffset(high - low, seededUnit(seed, index, salt), step);
}

} // namespace me
