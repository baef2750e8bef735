#pragma once

// Reproducible random values: a value depends only on (seed, index, salt), never on earlier
// draws, so the same seed gives the same values whatever order the parameters are visited in.

#include <cstdint>

namespace me {

// A step of 0 or less asks for no step.
inline constexpr std::int32_t kNoStep = -1;

// The engine seed of a draw: seed + index * 100 + salt, wrapping in 32 bits.
std::uint32_t seededEngineSeed(std::int32_t seed, std::int32_t index, std::int32_t salt = 0);
// The one draw of a fresh MT19937 engine for (seed, index, salt), scaled to [0, 1).
double seededUnit(std::int32_t seed, std::int32_t index, std::int32_t salt = 0);

// A value in [low, high] drawn for (seed, index, salt). Without a step the integer forms give
// low + the offset truncated toward zero, so high itself never occurs. With a step the value is
// low plus a whole number of steps, and high can occur when the range is a whole number of steps.
std::int32_t seededUniform(std::int32_t low, std::int32_t high, std::int32_t seed,
                           std::int32_t index, std::int32_t salt, std::int32_t step);
std::uint64_t seededUniform(std::uint64_t low, std::uint64_t high, std::int32_t seed,
                            std::int32_t index, std::int32_t salt, std::int64_t step);
float seededUniform(float low, float high, std::int32_t seed, std::int32_t index, std::int32_t salt,
                    float step);
double seededUniform(double low, double high, std::int32_t seed, std::int32_t index,
                     std::int32_t salt, double step);

// The offset from low for a unit draw u in [0, 1) over a range of diff, without truncation.
double seededOffset(double diff, double u, double step);

} // namespace me
