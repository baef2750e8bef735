/*
 * Converts coordinates and host units to 32-bit fixed point, sending NaN to zero and holding
 * out-of-range values at the limits.
 */
#include "host/params/point_fixed.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace me {

std::int32_t pointRecordFixed(float coordinate) {
    const double whole = std::trunc(kPointRecordScale * double(coordinate));
    if (std::isnan(whole))
        return 0;
    // The largest whole numbers whose 16.16 form still fits in i32.
    const double clamped = std::clamp(whole, -32768.0, 32767.0);
    return std::int32_t(std::int64_t(clamped) * 65536);
}

std::int32_t fixedFromHostUnits(double units) {
    const double scaled = units * kFixedOne;
    if (std::isnan(scaled))
        return 0;
    // Adding half away from zero before truncating rounds to nearest: a scaled value of -2.5
    // becomes -3, and 2.4 becomes 2.
    const double rounded = std::trunc(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
    constexpr double lowest = double(std::numeric_limits<std::int32_t>::min());
    constexpr double highest = double(std::numeric_limits<std::int32_t>::max());
    return std::int32_t(std::clamp(rounded, lowest, highest));
}

} // namespace me
