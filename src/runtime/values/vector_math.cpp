/*
 * Converts floats to and from 16-bit halves by moving their bit fields, and computes rotations,
 * fit scales and grid positions with plain float arithmetic. The functions share no state and can
 * be called in any order; the one dependency is that the fit scale is built from the fit factor.
 */
#include "runtime/values/vector_math.h"

namespace me {

std::uint16_t floatToHalf(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t exponent = (bits >> 23) & 0xFFu;
    const std::uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFF) // infinity, or NaN kept quiet and not a number
        return static_cast<std::uint16_t>(sign | 0x7C00u |
                                          (mantissa != 0 ? 0x200u | mantissa >> 13 : 0u));
    // Moves the exponent from bias 127 to bias 15: 1.0f has 127 and becomes 15.
    const int rebased = static_cast<int>(exponent) - 127 + 15;
    if (rebased >= 31)
        return static_cast<std::uint16_t>(sign | 0x7C00u);
    if (rebased <= 0) {
        // A half subnormal counts units of 2^-24; smaller values end as a signed zero.
        if (rebased < -10)
            return sign;
        // Restores the implicit leading bit, then shifts to units of 2^-24: the float 2^-24 has
        // rebased -9, so 0x800000 >> 23 gives 1. The early return above keeps the shift at 24 or
        // less.
        return static_cast<std::uint16_t>(sign | (mantissa | 0x800000u) >> (14 - rebased));
    }
    return static_cast<std::uint16_t>(sign | static_cast<std::uint32_t>(rebased) << 10 |
                                      mantissa >> 13);
}

float halfToFloat(std::uint16_t half) {
    const std::uint32_t sign = std::uint32_t{half & 0x8000u} << 16;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x3FFu;
    if (exponent == 0x1F)
        return std::bit_cast<float>(sign | 0x7F800000u | mantissa << 13);
    if (exponent == 0) {
        const float magnitude = static_cast<float>(mantissa) * 0x1p-24f;
        return sign != 0 ? -magnitude : magnitude;
    }
    // Adding 112 << 23 changes the bias from 15 to 127: 0x3C00 becomes 0x07800000, then
    // 0x3F800000, which is 1.0f.
    return std::bit_cast<float>(sign | ((std::uint32_t{half & 0x7FFFu} << 13) + 0x38000000u));
}

Vec2f rotatePointAround(Vec2f p, Vec2f c, float angle) {
    const float s = std::sin(angle), k = std::cos(angle);
    const float dx = p.x - c.x, dy = p.y - c.y;
    return {dx * k - dy * s + c.x, dx * s + dy * k + c.y};
}

Vec2f rotatePointAspect(Vec2f p, Vec2f c, float angle, float aspect) {
    const float s = std::sin(angle), k = std::cos(angle);
    const float dx = (p.x - c.x) * aspect, dy = p.y - c.y;
    return {(dx * k - dy * s) / aspect + c.x, dx * s + dy * k + c.y};
}

float rotatedFitFactor(float aspect, float angle, bool fitInside) {
    const float s = std::fabs(std::sin(angle)), c = std::fabs(std::cos(angle));
    // Both forms give 1 without rotation. At a quarter turn, aspect 0.5 gives about 0.5 with
    // fitInside and about 2 without it.
    return aspect < 1.0f && fitInside ? aspect / (c * aspect + s) : 1.0f / (s * aspect + c);
}

Vec2f rotatedFitScale(float aspect, float angle, bool fitInside) {
    const float g = rotatedFitFactor(aspect, angle, fitInside);
    return {g * aspect, g};
}

float scaledRadialDistance(float xScale, Vec2f p) {
    // Half a unit past the distance to the centre is the farther edge: p.x = 0.2 gives 0.3 + 0.5 =
    // 0.8.
    const float x = xScale * (std::fabs(p.x - kB) + kB);
    const float y = std::fabs(p.y - kB) + kB;
    return std::sqrt(x * x + y * y);
}

float centredGridOffset(float a, float b, float c, float d, std::int32_t e) {
    const float s = d * kGridScale / b;
    return a - s * kB + (c + kB) * s / static_cast<float>(e);
}

float normalisedCoordinate(float a, float b, float c, float n) {
    return clampf((2.0f * c + 1.0f) * a - c + (b + 0.5f) * c / n, 0.0f, 1.0f);
}

} // namespace me
