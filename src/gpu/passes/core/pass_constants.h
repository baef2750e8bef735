#pragma once

#include "runtime/values/vector_math.h"

#include <limits>
#include <numbers>

// Constants of the pass formulas: a name keeps one value in every pass. kOne, kB and kShift
// come from the shared vector maths.
namespace me {

inline constexpr float kD = 4.0f;
// Keeps blur amounts and primitive sizes away from zero, which the kernels divide by.
inline constexpr float kFloor = 0.001f;

// Resolution pyramid. Below kB the pyramid has three levels, below kLevel4Below four and below
// kLevel5Below five; each band's weight rises from 0 at its lower edge to 1 at the next band's,
// so the blend is continuous in the scale.
inline constexpr float kLevel4Below = 0.25f;
inline constexpr float kLevel5Below = 0.125f;
inline constexpr float kWeight4 = 8.0f;
inline constexpr float kPyramidFloor = 1.0f / 16.0f;
inline constexpr float kWeight5 = 16.0f;
inline constexpr float kSmoothEdge = 1.0f;

static_assert(kLevel5Below < kLevel4Below && kLevel4Below < kB && kB < kOne);

// Blurs and the spiral pass (kD is also a blur's length scale).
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

// Pulsed passes: pulse(phase) = f32(sin(phase * kPulseRate * 2 - kPulsePhase) + kPulseBias) * kB.
inline constexpr double kPulseRate = std::numbers::pi; // one pulse per unit of phase
inline constexpr double kPulsePhase = std::numbers::pi / 2;
inline constexpr double kPulseBias = 1.0; // keeps the pulse in [0, 1]
inline constexpr float kPulseGain = 1.0f;

// Generators.
inline constexpr float kSizeFloor = 1.0e-3f;   // least size of a pattern
inline constexpr float kValueDivisor = 360.0f; // a phase in degrees becomes turns
inline constexpr float kShapeLimit = 1.0f;     // the star's sharpness: 0 spikes, 1 a polygon
inline constexpr float kCosFloor = 1.0e-3f;    // keeps the star's edge slope finite
inline constexpr float kPad = 2.0f;            // pixels of jitter margin; a polygon's sides - 2
inline constexpr float kPreset86 = 3.0f;       // the preset superellipse's exponent
inline constexpr float kConst88 = 4.0f;        // how fast the rays fade in from the centre
inline constexpr float kStepScale = 4.0f;      // the rays' turn steps: four per unit of q,
inline constexpr float kStepUnit = 0.25f;      // a quarter of a sector each,
inline constexpr float kStepModulus = 1.0f;    // wrapping after a whole sector

// Shared by the draw list and the image passes: rotated rectangles' and directional offsets'
// angles are in degrees; ring radius per unit of aspect.
inline constexpr float kAngleScale = std::numbers::pi_v<float> / 180.0f;
inline constexpr float kRingFactor = 0.05f;
// The label line's angle divisor: with kPulseRate its angles are in degrees.
inline constexpr double kAngleDivisor = 180.0;

// Shapes, the point-centred pass, small-block passes and ranges.
inline constexpr float kC = 0.5f; // maps extents about the centre (-1 to 1) to offsets (0 to 1)
// Dot offsets of the point-centred marker, in units of the region's width.
inline constexpr float kP1 = 0.0f;
inline constexpr float kP2 = 0.0f;
inline constexpr float kP3 = 0.03f;
inline constexpr float kP4 = 0.0f;
inline constexpr float kP5 = 0.04f;
inline constexpr float kP6 = 0.0f;
// pulsedAmountPass: (sin(phase * kPulseRate * kPulseScale + kPulseShift) + 1) * amount.
inline constexpr double kPulseScale = 2.0;
inline constexpr double kPulseShift = -std::numbers::pi / 2;
inline constexpr float kPowerBase = 1.0f; // power pairs use the base |kPowerBase| + 1 = 2
inline constexpr float kSizeX = 8.0f;     // checkerboard cells of colourAmountPass, in pixels
inline constexpr float kSizeY = 8.0f;
// The integer range counts brightness in steps of 1 / 65535; the float range's minimum starts
// above every value.
inline constexpr float kRangeScale = 1.0f / 65535.0f;
inline constexpr float kRangeInit = std::numeric_limits<float>::max();

} // namespace me
