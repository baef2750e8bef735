#pragma once

#include "runtime/values/vector_math.h"

#include <cstdint>

// Hashes and value noise for CPU-side previews; results in 0..1 unless noted.
namespace me {

// fmod(sin(x) * K + offset, 1), which is negative for a negative sine.
float hashSin(float x, float offset);
// fmod(|sin(x) * K|, 1).
float hashSinAbs(float x);
float hash2i(std::uint32_t i, std::uint32_t j);
float hashSeed(float a, float seed);

float valueNoise2(Vec2f p);
float valueNoise2Seeded(Vec2f p, float seed);
float valueNoise3Seeded(Vec3f p, float seed);
float fbm4(Vec2f p);
float fbm5(Vec2f p);
// fract(sin(dot(p, K)) * (t + K2)).
float sinHash2(Vec2f p, float t);

} // namespace me
