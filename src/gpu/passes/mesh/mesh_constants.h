#pragma once

#include "gpu/passes/core/pass_constants.h"

#include <cmath>
#include <numbers>

// Fixed values of mesh transforms and item generation; docs/kernels.md lists them with the
// mesh item kernels.
namespace me::mesh {

// Rotation angles are in degrees.
inline constexpr float kRotateScale = std::numbers::pi_v<float> / 180.0f;
// Rounds an odd output size up to even before halving it into projection extents.
inline constexpr float kOddPad = 1.0f;
// The view angle v (degrees) enters the view-angle function as v * kPulseRate / kViewAngleDivisor,
// its half in radians.
inline constexpr double kViewAngleDivisor = 360.0;
// Depths below this are lifted to it when items are built with the near-depth flag.
inline constexpr float kNearDepth = 0.01f;

// A perspective projection: the reciprocal of the tangent of half the view angle scales x and y.
inline float viewAngleFunction(float halfAngle) {
    return std::tan(halfAngle);
}

} // namespace me::mesh
