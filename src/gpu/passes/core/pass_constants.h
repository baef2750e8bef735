#pragma once

#include "runtime/values/vector_math.h"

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

} // namespace me
