/*
 * Supplies small float vectors with component-wise arithmetic, clamping, comparison, interpolation
 * and geometry helpers. The each() overloads carry most of the vector work: an operator or helper
 * hands them a scalar function, and they rebuild a vector of the same size from the results. The
 * templates cover all three sizes at once, and the functions with a digit in their name fix one
 * size. Nothing here holds state, so calls need no particular order.
 */
#pragma once

#include "runtime/values/version.h"

#include <array>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <numbers>

// Float maths in the style of a shading language, for the CPU side of the render passes.
// Every function is pure and allocation-free.
namespace me {

// Equality compares the floats by value: 0.0 equals -0.0, and a vector with a NaN component is not
// equal to itself.
struct Vec2f {
    float x = 0.0f, y = 0.0f;
    friend constexpr bool operator==(const Vec2f&, const Vec2f&) = default;
};
// Points, and colours (x, y, z are r, g, b).
struct Vec3f {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    friend constexpr bool operator==(const Vec3f&, const Vec3f&) = default;
};
// Colours (r, g, b, a) and rectangles (x, y, width, height).
struct Vec4f {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    friend constexpr bool operator==(const Vec4f&, const Vec4f&) = default;
};

inline constexpr float kOne = 1.0f;
inline constexpr float kB = 0.5f;
inline constexpr float kPi = std::numbers::pi_v<float>;
// Offset of mirrorAndOffset; as a scale it also marks "use versionDependentFactor".
inline constexpr float kShift = -1.0f;

// Restricts the operator templates below to these three types, so they never compete for other
// operands.
template <typename V>
concept FloatVector = std::same_as<V, Vec2f> || std::same_as<V, Vec3f> || std::same_as<V, Vec4f>;

// A function applied to each component, of one vector or of two.
template <typename F>
constexpr Vec2f each(Vec2f v, F f) {
    // The braces forbid narrowing, so f must return a float; a callable that returns double or int
    // does not compile here.
    return {f(v.x), f(v.y)};
}
template <typename F>
constexpr Vec3f each(Vec3f v, F f) {
    return {f(v.x), f(v.y), f(v.z)};
}
template <typename F>
constexpr Vec4f each(Vec4f v, F f) {
    return {f(v.x), f(v.y), f(v.z), f(v.w)};
}
template <typename F>
constexpr Vec2f each(Vec2f a, Vec2f b, F f) {
    return {f(a.x, b.x), f(a.y, b.y)};
}
template <typename F>
constexpr Vec3f each(Vec3f a, Vec3f b, F f) {
    return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z)};
}
template <typename F>
constexpr Vec4f each(Vec4f a, Vec4f b, F f) {
    return {f(a.x, b.x), f(a.y, b.y), f(a.z, b.z), f(a.w, b.w)};
}

template <FloatVector V>
constexpr V operator+(V a, V b) {
    return each(a, b, std::plus<>{});
}
template <FloatVector V>
constexpr V operator-(V a, V b) {
    return each(a, b, std::minus<>{});
}
// Multiplies component by component; the dot products are separate functions further down.
template <FloatVector V>
constexpr V operator*(V a, V b) {
    return each(a, b, std::multiplies<>{});
}
template <FloatVector V>
constexpr V operator/(V a, V b) {
    return each(a, b, std::divides<>{});
}
template <FloatVector V>
constexpr V operator*(V a, float s) {
    return each(a, [s](float c) { return c * s; });
}
template <FloatVector V>
constexpr V operator*(float s, V a) {
    return a * s;
}
template <FloatVector V>
constexpr V splat(float s) {
    // The zero vector only selects the each() overload of the right size; its values are ignored.
    return each(V{}, [s](float) { return s; });
}

// ---- Scalars ----

constexpr float mix(float a, float b, float t) {
    // t is not clamped, so values outside 0..1 extrapolate. For finite inputs, t = 0 gives a and t
    // = 1 gives b without rounding error.
    return (1.0f - t) * a + b * t;
}
constexpr Vec3f mix(Vec3f a, Vec3f b, float t) {
    return (1.0f - t) * a + b * t;
}
constexpr Vec4f mix(Vec4f a, Vec4f b, float t) {
    return (1.0f - t) * a + b * t;
}
// Takes t first, unlike mix(). The rounded difference can miss b at t = 1: from 1e8 to 1 it gives
// 0, where mix() gives 1.
constexpr float lerp(float t, float a, float b) {
    return (b - a) * t + a;
}

// 1, 0 or -1; NaN gives 0.
constexpr int signOf(float x) {
    return x > 0.0f ? 1 : x < 0.0f ? -1 : 0;
}
// Returns the sign as a float so that it can be passed to each(), which would reject the int of
// signOf().
constexpr float signf(float x) {
    return static_cast<float>(signOf(x));
}
constexpr Vec2f sign2(Vec2f v) {
    return each(v, signf);
}
constexpr Vec3f sign3(Vec3f v) {
    return each(v, signf);
}
constexpr Vec4f sign4(Vec4f v) {
    return each(v, signf);
}

// The lower bound is applied first, so hi wins if the bounds are crossed. A NaN x becomes lo,
// because fmaxf returns its other operand.
inline float clampf(float x, float lo, float hi) {
    return std::fminf(std::fmaxf(x, lo), hi);
}
inline float maxf(float a, float b) {
    return std::fmaxf(a, b);
}
inline float minf(float a, float b) {
    return std::fminf(a, b);
}
template <FloatVector V>
V maxf(V a, V b) {
    return each(a, b, [](float p, float q) { return std::fmaxf(p, q); });
}
template <FloatVector V>
V minf(V a, V b) {
    return each(a, b, [](float p, float q) { return std::fminf(p, q); });
}
template <FloatVector V>
V maxf(V a, float b) {
    return each(a, [b](float p) { return std::fmaxf(p, b); });
}
template <FloatVector V>
V minf(V a, float b) {
    return each(a, [b](float p) { return std::fminf(p, b); });
}

// (x - e0) / (e1 - e0) clamped to 0..1; 1 when e1 == e0.
inline float linearStep(float e0, float e1, float x) {
    // The equality test avoids a division by zero. Reversed edges give a falling ramp: e0 = 1, e1
    // = 0, x = 0.25 gives 0.75.
    return e1 == e0 ? 1.0f : clampf((x - e0) / (e1 - e0), 0.0f, 1.0f);
}
inline float smoothStep(float e0, float e1, float x) {
    const float t = linearStep(e0, e1, x);
    // The cubic has zero slope at both ends: t = 0.25 gives 0.0625 * 2.5 = 0.15625.
    return t * t * (3.0f - 2.0f * t);
}
// Unlike linearStep(), this does not clamp: edges 0 and 2 with x = 3 give 1.5.
constexpr float inverseLerp(float e0, float e1, float x) {
    return e1 == e0 ? 1.0f : (x - e0) / (e1 - e0);
}
constexpr Vec2f inverseLerpX(float e0, float e1, Vec2f p) {
    return {inverseLerp(e0, e1, p.x), p.y};
}
// a0 and a1 must differ, since their difference is the divisor. The result is not clamped: 15
// mapped from 0..10 to 100..200 gives 250.
constexpr float remap(float x, float a0, float a1, float b0, float b1) {
    return (x - a0) / (a1 - a0) * (b1 - b0) + b0;
}
// Rounds down, so -0.25 gives 0.75. A tiny negative x can round up to exactly 1.
inline float fract(float x) {
    return x - std::floor(x);
}

// With the same flags, mirrorAndOffset() reverses this apart from rounding: 0.25 with both flags
// gives 1 - 1.25 = -0.25, and the reverse gives 1.25 - 1 = 0.25. The two steps must therefore stay
// in opposite orders.
constexpr float offsetAndMirror(float x, bool mirror, bool offset) {
    if (offset)
        x += kOne;
    return mirror ? kOne - x : x;
}
constexpr float mirrorAndOffset(float x, bool mirror, bool offset) {
    if (mirror)
        x = kOne - x;
    return offset ? x + kShift : x;
}

// Scales a and b so that they sum to at most 1.
inline void normaliseWeights(float& a, float& b) {
    // The floor of 1 leaves smaller sums unscaled: 1.5 and 0.5 become 0.75 and 0.25, while 0.25
    // and 0.5 stay as they are.
    const float c = 1.0f / std::fmaxf(1.0f, a + b);
    a *= c;
    b *= c;
}

// n when it is a power of two, else the next one; 0 gives 1.
constexpr std::uint64_t nextPowerOfTwo(std::uint32_t n) {
    if (n != 0 && std::has_single_bit(n))
        return n;
    // For 5 the bit width is 3, giving 8. The 64-bit result has room for 2^32, which any n above
    // 2^31 gives.
    return std::uint64_t{1} << std::bit_width(n);
}

// Looks at the first character alone; a null pointer and an empty string both give false.
constexpr bool isDigit(const char* c) {
    return c != nullptr && *c >= '0' && *c <= '9';
}

inline constexpr float kFactorBefore5_3 = 1.0f;
inline constexpr float kFactorFrom5_3 = 0.5f;
constexpr float versionDependentFactor(Version version) {
    return version >= Version(5, 3, 0) ? kFactorFrom5_3 : kFactorBefore5_3;
}

// IEEE 754 binary16. To half: the mantissa is truncated; values beyond the half range give
// infinity, values below its smallest subnormal give a signed zero; NaN stays NaN.
std::uint16_t floatToHalf(float value);
// Exact for every finite half, because a float has more exponent and mantissa bits.
float halfToFloat(std::uint16_t half);

// ---- Vectors ----

constexpr float dot2(Vec2f a, Vec2f b) {
    return a.x * b.x + a.y * b.y;
}
constexpr float dot3(Vec3f a, Vec3f b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
constexpr float dot4(Vec4f a, Vec4f b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
constexpr Vec3f cross3(Vec3f a, Vec3f b) {
    // The middle component is a negated difference, so it can be -0: the x axis crossed with the y
    // axis gives (0, -0, 1), which still compares equal to (0, 0, 1).
    return {a.y * b.z - a.z * b.y, -(a.x * b.z - a.z * b.x), a.x * b.y - a.y * b.x};
}
// Takes two separate components; vec2Length() takes a vector. The squares are formed directly, so
// very large components overflow to infinity.
inline float length2(float a, float b) {
    return std::sqrt(a * a + b * b);
}
inline float vec2Length(Vec2f v) {
    return std::sqrt(dot2(v, v));
}
inline float length3(Vec3f v) {
    return std::sqrt(dot3(v, v));
}
inline float length4(Vec4f v) {
    return std::sqrt(dot4(v, v));
}
inline Vec2f normalise2(Vec2f v) {
    // Scales by the inverse square root of the squared length: (3, 4) has 25, so the factor is 0.2
    // and the result about (0.6, 0.8). The vector must not be zero, as 0 times infinity is NaN;
    // the larger sizes share this precondition.
    return v * std::pow(dot2(v, v), -0.5f);
}
inline Vec3f normalise3(Vec3f v) {
    return v * std::pow(dot3(v, v), -0.5f);
}
inline Vec4f normalise4(Vec4f v) {
    return v * std::pow(dot4(v, v), -0.5f);
}

inline Vec2f abs2(Vec2f v) {
    return each(v, [](float c) { return std::fabs(c); });
}
inline Vec3f abs3(Vec3f v) {
    return each(v, [](float c) { return std::fabs(c); });
}
inline Vec4f abs4(Vec4f v) {
    return each(v, [](float c) { return std::fabs(c); });
}
inline Vec2f floor2(Vec2f v) {
    return each(v, [](float c) { return std::floor(c); });
}
inline Vec3f floor3(Vec3f v) {
    return each(v, [](float c) { return std::floor(c); });
}
inline Vec4f floor4(Vec4f v) {
    return each(v, [](float c) { return std::floor(c); });
}
inline Vec2f ceil2(Vec2f v) {
    return each(v, [](float c) { return std::ceil(c); });
}
inline Vec3f ceil3(Vec3f v) {
    return each(v, [](float c) { return std::ceil(c); });
}
inline Vec4f ceil4(Vec4f v) {
    return each(v, [](float c) { return std::ceil(c); });
}
inline Vec2f sqrt2(Vec2f v) {
    return each(v, [](float c) { return std::sqrt(c); });
}
inline Vec3f sqrt3(Vec3f v) {
    return each(v, [](float c) { return std::sqrt(c); });
}
inline Vec4f sqrt4(Vec4f v) {
    return each(v, [](float c) { return std::sqrt(c); });
}

// Halves away from zero.
inline Vec2f round2(Vec2f v) {
    return each(v, [](float c) { return std::roundf(c); });
}
inline Vec3f round3(Vec3f v) {
    return each(v, [](float c) { return std::roundf(c); });
}

template <FloatVector V>
V pow(V v, float e) {
    // A negative component with a fractional exponent gives NaN.
    return each(v, [e](float c) { return std::pow(c, e); });
}
template <FloatVector V>
V pow(V v, V e) {
    return each(v, e, [](float c, float p) { return std::pow(c, p); });
}
// The digit in pow2, pow3 and pow4 is the vector size, not the exponent.
inline Vec2f pow2(Vec2f v, float e) {
    return pow(v, e);
}
inline Vec2f pow2(Vec2f v, Vec2f e) {
    return pow(v, e);
}
inline Vec3f pow3(Vec3f v, float e) {
    return pow(v, e);
}
inline Vec3f pow3(Vec3f v, Vec3f e) {
    return pow(v, e);
}
inline Vec4f pow4(Vec4f v, float e) {
    return pow(v, e);
}
inline Vec4f pow4(Vec4f v, Vec4f e) {
    return pow(v, e);
}
inline constexpr float kGamma = 2.2f;
// Leaves 0 and 1 unchanged and darkens what lies between: 0.5 gives about 0.218. x must not be
// negative, or the result is NaN.
inline float gammaPow(float x) {
    return std::pow(x, kGamma);
}

template <FloatVector V>
V clampEach(V v, V lo, V hi) {
    // Same order as clampf(), so crossed bounds give hi and a NaN component gives lo.
    return minf(maxf(v, lo), hi);
}
inline Vec2f clamp2(Vec2f v, Vec2f lo, Vec2f hi) {
    return clampEach(v, lo, hi);
}
inline Vec3f clamp3(Vec3f v, Vec3f lo, Vec3f hi) {
    return clampEach(v, lo, hi);
}
inline Vec4f clamp4(Vec4f v, Vec4f lo, Vec4f hi) {
    return clampEach(v, lo, hi);
}
inline Vec2f clamp2(Vec2f v, float lo, float hi) {
    return minf(maxf(v, lo), hi);
}
inline Vec3f clamp3(Vec3f v, float lo, float hi) {
    return minf(maxf(v, lo), hi);
}
inline Vec4f clamp4(Vec4f v, float lo, float hi) {
    return minf(maxf(v, lo), hi);
}

constexpr float lessThanf(float a, float b) {
    // The comparison is strict, so equal operands give 0, as does a NaN on either side. The result
    // can serve as a multiplier mask.
    return a < b ? 1.0f : 0.0f;
}
constexpr Vec2f lessThan2(Vec2f a, Vec2f b) {
    return each(a, b, lessThanf);
}
constexpr Vec3f lessThan3(Vec3f a, Vec3f b) {
    return each(a, b, lessThanf);
}
constexpr Vec4f lessThan4(Vec4f a, Vec4f b) {
    return each(a, b, lessThanf);
}
constexpr Vec2f lessThan2(Vec2f a, float b) {
    // Widens the scalar to a vector so that both forms share one comparison.
    return lessThan2(a, splat<Vec2f>(b));
}
constexpr Vec3f lessThan3(Vec3f a, float b) {
    return lessThan3(a, splat<Vec3f>(b));
}
constexpr Vec4f lessThan4(Vec4f a, float b) {
    return lessThan4(a, splat<Vec4f>(b));
}

constexpr Vec3f swapRedBlue3(Vec3f c) {
    return {c.z, c.y, c.x};
}
constexpr std::array<std::int32_t, 4> swapRedBlue4i(std::array<std::int32_t, 4> c) {
    // The fourth component keeps its place, and a second call restores the original order.
    return {c[2], c[1], c[0], c[3]};
}

// ---- Geometry ----

Vec2f rotatePointAround(Vec2f p, Vec2f centre, float angle);
// The x offset from the centre is scaled by aspect before the rotation and back after it.
Vec2f rotatePointAspect(Vec2f p, Vec2f centre, float angle, float aspect);
// The scale (g * aspect, g) that fits a rectangle of the aspect rotated by the angle.
Vec2f rotatedFitScale(float aspect, float angle, bool fitInside);
float rotatedFitFactor(float aspect, float angle, bool fitInside);
// The distance from p to the farthest corner of the unit square, x scaled.
float scaledRadialDistance(float xScale, Vec2f p);
inline constexpr float kGridScale = 1.0f;
// The centre of cell c among e equal cells that together span d / b around a: a = 0.5, b = d = 1,
// e = 4 puts cell 0 at 0.125 and cell 3 at 0.875. b and e must not be zero.
float centredGridOffset(float a, float b, float c, float d, std::int32_t e);
// Stretches a from 0..1 to -c..1 + c, adds the middle of step b out of n steps across c, then
// clamps to 0..1. With a = c = 0.5, b = 0 and n = 1 this is 0.5 + 0.25 = 0.75.
float normalisedCoordinate(float a, float b, float c, float n);

} // namespace me
