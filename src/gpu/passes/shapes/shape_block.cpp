/*
 * Prepares the geometry of a rotated, rounded box: the parameter section the shape kernels share,
 * and the bounds of the box once turned. Both are pure calculations on the record's values.
 */
#include "gpu/passes/shapes/shape_block.h"

#include "runtime/values/vector_math.h"

#include <cmath>

namespace me {

ShapeBlock fillShapeBlock(const OutputRegion& region, float aspectFactor,
                          const ShapeRecord& shape) {
    // Only a negative inset counts here: half sizes 0.4 and 0.3 give 0.2 for an inset of -0.1, but
    // 0.3 for +0.1.
    const float cornerScale = minf(shape.inset, 0.0f) + minf(shape.size[0], shape.size[1]);
    ShapeBlock block{};
    block.aspect = float(region.width) / float(region.height) * aspectFactor;
    block.sine = std::sin(shape.angle);
    block.cosine = std::cos(shape.angle);
    block.position[0] = shape.position[0];
    block.position[1] = shape.position[1];
    block.size[0] = shape.size[0];
    block.size[1] = shape.size[1];
    for (int i = 0; i < 4; ++i)
        block.corners[i] = shape.corners[i] * cornerScale;
    block.inset = shape.inset;
    block.flagA = shape.flagA;
    return block;
}

std::array<float, 4> rotatedBoxExtents(const float size[2], const float corners[4], float angle) {
    const float s = std::sin(angle), c = std::cos(angle);
    const auto rot = [&](float x, float y) { return Vec2f{x * c - y * s, x * s + y * c}; };
    const float w = size[0], h = size[1];
    const float k0 = corners[0], k1 = corners[1], k2 = corners[2], k3 = corners[3];
    // These are the centres of the four corner arcs after turning; an arc reaches its radius
    // beyond its centre in any direction.
    const Vec2f g = rot(k2 - w, k2 - h), l = rot(w - k0, k0 - h), q = rot(k3 - w, h - k3),
                v = rot(w - k1, h - k1);
    // The signs of cosine and sine tell which corner is outermost on each side. At angle 0, half
    // sizes 2 and 1 without rounding give -2, 2, -1, 1.
    if (c > 0 && s > 0)
        return {q.x - k3, l.x + k0, g.y - k2, v.y + k1};
    if (c > 0)
        return {g.x - k2, v.x + k1, l.y - k0, q.y + k3};
    if (s > 0)
        return {v.x - k1, g.x + k2, q.y - k3, l.y + k0};
    return {l.x - k0, q.x + k3, v.y - k1, g.y + k2};
}

} // namespace me
