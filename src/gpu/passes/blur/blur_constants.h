#pragma once

#include "runtime/values/vector_math.h"

#include <numbers>

namespace me {

// The named constants of the blur and spiral passes (docs/kernels.md says what each does).
inline constexpr float kD = 4.0f;                  // length scale of a blur
inline constexpr float kBlurAngleDivisor = 360.0f; // blur angles are in degrees
inline constexpr float kAngleSpan = std::numbers::pi_v<float>;
inline constexpr float kMinBlurLength = 1.0e-4f; // shorter blurs copy
inline constexpr float kCrossAngle = 90.0f;      // a quarter turn, in degrees
// Tap positions 0 to 7 along a blur, centre to end; kTap7 also scales the bias.
inline constexpr float kTap[8] = {0.0f,        1.0f / 7.0f, 2.0f / 7.0f, 3.0f / 7.0f,
                                  4.0f / 7.0f, 5.0f / 7.0f, 6.0f / 7.0f, 1.0f};
// Length factors of the three passes along one axis of a two-axis blur (with kB between).
inline constexpr float kPassFactorA = 1.0f;
inline constexpr float kPassFactorC = 0.25f;
inline constexpr float kEdge = 1.0f;              // radius scale of the spiral pass
inline constexpr float kSpiralStep = 2.39996323f; // the golden angle, in radians
inline constexpr float kSpiralStart = 2.0f;

} // namespace me
