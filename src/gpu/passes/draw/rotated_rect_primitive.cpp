/*
 * Derives a rotated rectangle's geometry once, in the constructor, and afterwards only reads it.
 * The stored values are flattened into cells for drawing and partly reported as properties, while
 * corners() applies the same rotation and scaling on the host.
 */
#include "gpu/passes/draw/rotated_rect_primitive.h"

#include "gpu/passes/draw/draw_constants.h"
#include "messages/draw.h"
#include "runtime/values/property_bag.h"

#include <algorithm>
#include <cmath>

namespace me {

RotatedRectPrimitive::RotatedRectPrimitive(float aspect, Vec2f position, Vec2f size, float scale,
                                           Vec2f anchor, float angle, Vec2f pivot,
                                           const CornerRadii& corners, float value,
                                           const DrawColour& colour, bool flag, Vec2f offset,
                                           std::string_view name)
    : DrawPrimitive(kRotatedRect, 16, colour, flag, name),
      aspect_(aspect), halfSize_{std::max(kB * size.x * aspect, kFloor),
                                 std::max(kB * size.y, kFloor)},
      scale_(std::max(scale, kFloor)), anchor_(anchor), pivot_(pivot), value_(value) {
    // Divides by the floored scale_, not the raw argument. An offset of 0.1 at scale 2 moves the
    // position by 0.05, which the later scaling brings back to 0.1.
    position_ = {position.x + offset.x / scale_, position.y + offset.y / scale_};
    const float radians = angle * kAngleScale;
    sin_ = std::sin(radians);
    cos_ = std::cos(radians);
    // Radii follow the floored, x scaled half sizes: a corner of 0.5 on half sizes 0.4 and 0.2
    // becomes 0.1.
    const float shorter = std::min(halfSize_.x, halfSize_.y);
    for (std::size_t i = 0; i < radii_.size(); ++i)
        radii_[i] = corners[i] * shorter;
}

RotatedRectPrimitive::Corners RotatedRectPrimitive::corners() const {
    constexpr float kSigns[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    const float a = aspect_;
    Corners out{};
    for (int k = 0; k < 4; ++k) {
        // Both legs are rotated in x scaled space, and x is divided by the aspect again
        // afterwards. With aspect 2, position and pivot at 0.5, half sizes 0.4 and 0.1, scale 1
        // and a quarter turn (sin 1, cos 0), corner (+, +) has hx 0.4 and hy 0.1 and lands at
        // (0.55, 0.1).
        const float hx = (kSigns[k][0] * halfSize_.x / a + position_.x - pivot_.x) * a;
        const float hy = position_.y + kSigns[k][1] * halfSize_.y - pivot_.y;
        out[2 * k] = ((hx * cos_ + hy * sin_) / a + pivot_.x - anchor_.x) * scale_ + anchor_.x;
        out[2 * k + 1] = (hy * cos_ - hx * sin_ + pivot_.y - anchor_.y) * scale_ + anchor_.y;
    }
    return out;
}

// Appends 11 placement values, 4 radii and the opacity: the 16 cells announced to DrawPrimitive in
// the constructor.
void RotatedRectPrimitive::appendShapeCells(DrawCells& cells) const {
    for (const float v : {position_.x, position_.y, halfSize_.x, halfSize_.y, scale_, anchor_.x,
                          anchor_.y, sin_, cos_, pivot_.x, pivot_.y})
        appendCell(cells, v);
    for (const float r : radii_)
        appendCell(cells, r);
    appendCell(cells, value_);
}

void RotatedRectPrimitive::writeProperties(PropertyBag& bag) const {
    bag.setFloat2(key(msg::kDrawKeyPosition), position_);
    bag.setFloat2(key(msg::kDrawKeyHalfSize), halfSize_);
    bag.setFloat(key(msg::kDrawKeyScale), scale_);
}

} // namespace me
