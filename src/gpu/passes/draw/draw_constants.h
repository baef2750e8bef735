#pragma once

#include "gpu/passes/core/pass_constants.h"
#include "runtime/values/vector_math.h"

#include <cstdint>
#include <numbers>

// The fixed values of the draw list, its primitives and the primitive-list kernel. Angles that
// callers pass are in degrees; the kernel's copies of these values are in docs/kernels.md.
namespace me::draw {

inline constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

// Numerator of the list's inverse line unit.
inline constexpr float kInverseLine = 1.0f;
// Fill opacity of the rectangles the "with value" builders add.
inline constexpr float kRectValue = 0.25f;
// Half extent per unit of size of boxes, and the disc radius per unit of half diagonal.
inline constexpr float kHalfExtent = 0.5f;
// Marker arms: the second arm is at the angle, the first a right angle further; in degrees.
inline constexpr float kMarkerTurn = 90.0f;
inline constexpr float kMarkerAngleScale = kDegrees;
// Arrowhead wings: length per head value, and their turn from the segment's direction (the
// wings point back along it, spread by kWingSpread either side).
inline constexpr float kWingLength = 4.0f;
inline constexpr float kWingTurn = std::numbers::pi_v<float> / 2.0f;
inline constexpr float kWingSpread = std::numbers::pi_v<float> / 6.0f;
// A segment carries at most this many sample points: more would make a cell list the kernel
// walks per pixel without bound.
inline constexpr std::int32_t kMaxSegmentSamples = 256;

} // namespace me::draw
