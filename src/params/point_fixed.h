#pragma once

// The host keeps a point as 16.16 fixed-point host units in its parameter records. These
// conversions clamp before they convert, so a point far outside the layer saturates instead of
// overflowing.

#include <cstdint>

namespace me {

inline constexpr double kFixedOne = 65536.0;

// The record form of a set-up coordinate: whole percent, truncated, then shifted into 16.16.
std::int32_t pointRecordFixed(float coordinate);
// The fixed value of a position in host units, rounded half away from zero; NaN gives 0.
std::int32_t fixedFromHostUnits(double units);
inline double hostUnitsFromFixed(std::int32_t fixed) {
    return double(fixed) / kFixedOne;
}

} // namespace me
