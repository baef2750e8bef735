#pragma once

#include <concepts>
#include <limits>

namespace me {

// A float to an integer without undefined behaviour: truncated toward zero, clamped to the
// integer's range, NaN to 0.
template <std::integral Int, std::floating_point Float>
constexpr Int saturatingCast(Float value) {
    constexpr Int lowest = std::numeric_limits<Int>::min();
    constexpr Int highest = std::numeric_limits<Int>::max();
    if (value != value)
        return 0;
    if (value <= static_cast<Float>(lowest))
        return lowest;
    // The float of the highest value rounds up to a power of two that is out of range.
    if (value >= static_cast<Float>(highest))
        return highest;
    return static_cast<Int>(value);
}

} // namespace me
