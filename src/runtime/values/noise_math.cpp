/*
 * Builds repeatable pseudo-random values from coordinates. The value noises floor the point to a
 * lattice cell, hash the cell's corners and blend them with weights that flatten out at the cell
 * borders; fbm4 and fbm5 add up octaves of valueNoise2. Nothing is stored between calls, so equal
 * arguments give equal results.
 */
#include "runtime/values/noise_math.h"

namespace me {
namespace {

constexpr float kSinScale = 43758.5453f;
constexpr float kToUnit = 1.0f / 4294967296.0f;
// Corner index strides of the seeded noise.
constexpr float kRowStride = 57.0f;
constexpr float kLayerStride = 113.0f;

std::uint32_t bits(float x) {
    // Hashes work on the float's bit pattern, so fractions and large values need no conversion to
    // an integer.
    return std::bit_cast<std::uint32_t>(x);
}

float finish(std::uint32_t h) {
    // Folding the high half into the low one mixes the bits once more. The largest hashes round up
    // to 2^32 as floats, so the result can be exactly 1.
    return static_cast<float>(h ^ (h >> 16)) * kToUnit;
}

// 1 - (1 - f^2)^2.
float quarticWeight(float f) {
    const float g = 1.0f - f * f;
    // At f = 0.5 this gives 1 - 0.75 * 0.75 = 0.4375, whereas smoothWeight gives 0.5.
    return 1.0f - g * g;
}
float smoothWeight(float f) {
    return f * f * (3.0f - 2.0f * f);
}

} // namespace

float hashSin(float x, float offset) {
    return std::fmod(std::sin(x) * kSinScale + offset, 1.0f);
}
float hashSinAbs(float x) {
    return std::fmod(std::fabs(std::sin(x) * kSinScale), 1.0f);
}

float hash2i(std::uint32_t i, std::uint32_t j) {
    // The unsigned products wrap modulo 2^32, and the multiplications bind tighter than the XOR.
    return finish((i * 0x3504f335u ^ j * 0x8fc1ecd5u) * 0x2c2c57edu);
}

float hashSeed(float a, float seed) {
    // The XOR makes the two arguments interchangeable, and equal ones give 0.
    return finish((bits(a) ^ bits(seed)) * 0xad582b11u);
}

float valueNoise2(Vec2f p) {
    const float x0 = std::floor(p.x), y0 = std::floor(p.y);
    const float wx = quarticWeight(p.x - x0), wy = quarticWeight(p.y - y0);
    const float a = hash2i(bits(x0), bits(y0));
    const float b = hash2i(bits(x0 + 1.0f), bits(y0));
    const float c = hash2i(bits(x0), bits(y0 + 1.0f));
    const float d = hash2i(bits(x0 + 1.0f), bits(y0 + 1.0f));
    return mix(mix(a, b, wx), mix(c, d, wx), wy);
}

float valueNoise2Seeded(Vec2f p, float seed) {
    const float x0 = std::floor(p.x), y0 = std::floor(p.y);
    const float wx = smoothWeight(p.x - x0), wy = smoothWeight(p.y - y0);
    // Cell (2, 3) gets 2 + 3 * 57 = 173, and its corners are 173, 174, 230 and 231.
    const float n = x0 + y0 * kRowStride;
    return mix(mix(hashSeed(n, seed), hashSeed(n + 1.0f, seed), wx),
               mix(hashSeed(n + kRowStride, seed), hashSeed(n + kRowStride + 1.0f, seed), wx), wy);
}

float valueNoise3Seeded(Vec3f p, float seed) {
    const float x0 = std::floor(p.x), y0 = std::floor(p.y), z0 = std::floor(p.z);
    const float wx = smoothWeight(p.x - x0), wy = smoothWeight(p.y - y0);
    const float wz = smoothWeight(p.z - z0);
    auto layer = [&](float n) {
        return mix(mix(hashSeed(n, seed), hashSeed(n + 1.0f, seed), wx),
                   mix(hashSeed(n + kRowStride, seed), hashSeed(n + kRowStride + 1.0f, seed), wx),
                   wy);
    };
    const float n = x0 + y0 * kRowStride + z0 * kLayerStride;
    return mix(layer(n), layer(n + kLayerStride), wz);
}

float fbm4(Vec2f p) {
    // Between octaves the point turns by about 37 degrees, grows about twofold and moves by 0.5.
    auto next = [](Vec2f q, float scale) {
        return Vec2f{0.8f * q.x + 0.6f * q.y, -0.6f * q.x + 0.8f * q.y} * scale +
               splat<Vec2f>(0.5f);
    };
    float f = 0.5f * valueNoise2(p);
    p = next(p, 2.02f);
    f += 0.25f * valueNoise2(p);
    p = next(p, 2.03f);
    f += 0.125f * valueNoise2(p);
    p = next(p, 2.01f);
    f += 0.0625f * valueNoise2(p);
    // The weights add up to 0.9375, so dividing restores the full range.
    return f / 0.9375f;
}

float fbm5(Vec2f p) {
    constexpr float kFrequencies[] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f};
    constexpr float kWeights[] = {0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
    float f = 0.0f;
    // The sum is not rescaled, so it peaks at 0.96875. Without an offset between octaves, all five
    // read the same corner at the origin.
    for (int i = 0; i < 5; ++i)
        f += kWeights[i] * valueNoise2(p * kFrequencies[i]);
    return f;
}

float sinHash2(Vec2f p, float t) {
    return fract(std::sin(dot2(p, Vec2f{12.9898f, 78.233f})) * (t + kSinScale));
}

} // namespace me
