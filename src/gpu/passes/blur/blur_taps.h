#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace me {

// What a blur kernel is given after the 28-byte header: for each of the 15 taps an (x, y)
// offset in normalised coordinates, a neighbouring offset and the weight that mixes towards it.
// The directional blur makes every tap its own neighbour with weight 0, so that the one layout
// serves both passes and a kernel never reads bytes a pass did not write.
struct BlurTaps {
    std::array<float, 30> tap{};
    std::array<float, 30> next{};
    std::array<float, 15> weight{};
};
static_assert(sizeof(BlurTaps) == 300);

// The geometry shared by both blurs; `length * kD` at or below the threshold (or not a
// number) gives none: the pass copies instead.
struct BlurGeometry {
    float dirX = 0, dirY = 0; // the direction, scaled to the region's aspect
    float cs = 0, sn = 0;
    std::array<float, 15> position{}; // s_k along the direction
};
std::optional<BlurGeometry> blurGeometry(std::int32_t width, std::int32_t height, float pixelAspect,
                                         float angle, float length, float bias);

// Taps spread along the direction.
BlurTaps directionalTaps(const BlurGeometry& geometry);
// Taps along the nearer image axis (vertical when diagonal), snapped to whole pixels towards
// zero, each with the pixel one step on (towards the centre for a positive length) as its
// neighbour and the part snapped off as the weight.
BlurTaps axisTaps(const BlurGeometry& geometry, std::int32_t width, std::int32_t height);

// The shader-table entry of a blur type; none above 4 or below 0. Entry 6, which the table
// would give type 5, is the spiral kernel, whose arguments a blur cannot supply.
std::optional<int> entryForBlurType(std::int32_t blurType);

// The spiral pass's 128 (x, y) offsets: radius factors growing as r + 1 / r, each turned by
// kSpiralStep against the previous one, x scaled by aspect * kB.
std::array<float, 256> spiralTable(float radius, float aspect);

} // namespace me
