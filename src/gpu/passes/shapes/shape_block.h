#pragma once

#include "gpu/backends/devices/output_region.h"

#include <array>
#include <cstdint>

// A rotated, rounded rectangle as the effect describes it, and the section of a parameter
// block in which the shape kernels receive it.
namespace me {

struct ShapeRecord {
    float xDivisor = 1.0f; // divides the horizontal extents the follow-up blur writes
    float position[2] = {};
    float size[2] = {}; // half sizes
    // Corner radii as fractions of the smaller half size: (+x, -y), (+x, +y), (-x, -y), (-x, +y).
    float corners[4] = {};
    float inset = 0.0f; // added to both half sizes; a negative one also shrinks the corners
    float angle = 0.0f; // radians
    std::uint8_t flagA = 0;
    std::uint8_t flagB = 0;
    std::uint8_t followUp = 0;
    // Written by shapeAndBlurPass's follow-up.
    float extentW = 0.0f, extentH = 0.0f, extentX = 0.0f, extentY = 0.0f;
};

struct ShapeBlock {
    float aspect;
    float sine;
    float cosine;
    float position[2];
    float size[2];
    float corners[4];
    float inset;
    std::int32_t flagA;
};
static_assert(sizeof(ShapeBlock) == 52);

ShapeBlock fillShapeBlock(const OutputRegion& region, float aspectFactor, const ShapeRecord& shape);

// The box's left, right, bottom and top extent about its position after turning it by the
// angle, its corners rounded by the given radii.
std::array<float, 4> rotatedBoxExtents(const float size[2], const float corners[4], float angle);

} // namespace me
