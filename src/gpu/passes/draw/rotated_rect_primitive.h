#pragma once

#include "gpu/passes/draw/draw_primitive.h"
#include "runtime/values/vector_math.h"

#include <array>

namespace me {

// A rectangle with rounded corners, rotated about a pivot and then scaled about an anchor. The
// position, pivot and anchor are normalised; half sizes are x scaled (see shape_primitives.h).
// `value` is its fill opacity; the border is drawn inside its edges.
class RotatedRectPrimitive final : public DrawPrimitive {
public:
    // Corner radii per unit of the shorter half size, in the order of corners().
    using CornerRadii = std::array<float, 4>;
    // x0, y0, ..., x3, y3: the corners (+, +), (-, +), (+, -), (-, -), horizontal sign first.
    using Corners = std::array<float, 8>;

    // The angle is in degrees. The position moves by offset / scale, so that an unrotated
    // rectangle is drawn moved by the offset whatever its scale.
    RotatedRectPrimitive(float aspect, Vec2f position, Vec2f size, float scale, Vec2f anchor,
                         float angle, Vec2f pivot, const CornerRadii& corners, float value,
                         const DrawColour& colour, bool flag, Vec2f offset, std::string_view name);

    void writeProperties(PropertyBag& bag) const override;
    // Where the corners land in normalised coordinates.
    Corners corners() const;

private:
    void appendShapeCells(DrawCells& cells) const override;

    float aspect_;
    Vec2f position_;
    Vec2f halfSize_;
    float scale_;
    Vec2f anchor_;
    float sin_, cos_;
    Vec2f pivot_;
    CornerRadii radii_;
    float value_;
};

} // namespace me
