#pragma once

#include <bit>
#include <cstdint>

// Conversions between the stored channel formats and floats.
namespace me {

// The half floats of CPU images differ from IEEE binary16 (halfToFloat of runtime/values):
// exponent 31 is an ordinary exponent, so the names differ too.
inline float cpuHalfToFloat(std::uint16_t h) {
    const std::uint32_t sign = std::uint32_t(h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1fu;
    const std::uint32_t mantissa = h & 0x3ffu;
    if (exponent != 0) // exponent 31 is not special: no infinities or NaNs come out
        return std::bit_cast<float>(sign | ((std::uint32_t(h & 0x7fffu) << 13) + 0x38000000u));
    const float magnitude = float(mantissa) * 0x1p-24f;
    return sign != 0 ? -magnitude : magnitude;
}

// Rounds to nearest; 65520 and up reach the exponent-31 range, 131072 and up saturate to
// 0x7fff with the sign kept.
inline std::uint16_t floatToCpuHalf(float value) {
    const std::uint32_t x = std::bit_cast<std::uint32_t>(value) + 0x1000u;
    const std::uint32_t e = (x >> 23) & 0xffu;
    const std::uint32_t m = x & 0x7fffffu;
    std::uint32_t result = (x >> 16) & 0x8000u;
    if (e > 101 && e < 113)
        result |= (((m + 0x7ff000u) >> (125 - e)) + 1) >> 1;
    if (e > 112)
        result |= ((e - 16) & 0x1fu) << 10 | (m >> 13);
    if (e > 143)
        result |= 0x7fffu;
    return std::uint16_t(result);
}

namespace detail {
struct ByteToFloatTable {
    float values[256];
    constexpr ByteToFloatTable() : values() {
        for (int v = 0; v < 256; ++v)
            values[v] = float(v) / 255.0f;
    }
};
inline constexpr ByteToFloatTable kByteToFloat;
} // namespace detail

// channel / 255.
inline float byteToFloat(std::uint8_t v) {
    return detail::kByteToFloat.values[v];
}

// Clamped to [0, 1] (NaN gives 0), times 255, truncated.
inline std::uint8_t floatToByte(float v) {
    const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return std::uint8_t(clamped * 255.0f);
}

} // namespace me
