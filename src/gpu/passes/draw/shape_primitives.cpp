/*
 * Turns points, angles and radii into the stored geometry of the simple shapes. Each constructor
 * does the trigonometry and scaling once, appendShapeCells then flattens the stored values in a
 * fixed order, and writeProperties reports some of them. The cell count a constructor passes to
 * DrawPrimitive has to match what its appendShapeCells appends, so the two change together.
 * Reported values are the stored ones, with offset and any scaling already applied.
 */
#include "gpu/passes/draw/shape_primitives.h"

#include "gpu/passes/draw/draw_constants.h"
#include "messages/draw.h"
#include "runtime/values/property_bag.h"

#include <algorithm>
#include <cmath>

namespace me {
namespace {

void appendPoint(DrawCells& cells, Vec2f p) {
    appendCell(cells, p.x);
    appendCell(cells, p.y);
}

Vec2f plus(Vec2f p, Vec2f offset) {
    return {p.x + offset.x, p.y + offset.y};
}

// The offset is added before the scaling, so it is stretched too: x 0.25 with offset 0.05 at
// aspect 2 gives 0.6.
Vec2f scaledX(Vec2f p, Vec2f offset, float aspect) {
    return {(p.x + offset.x) * aspect, p.y + offset.y};
}

Vec2f fit(float aspect, float angle) {
    return rotatedFitScale(aspect, angle, false);
}

} // namespace

// The turn is added before the conversion, so it is in the same unit as the given angle. The
// centre is stored without the aspect, which only enters through the two fit scales.
MarkerPrimitive::MarkerPrimitive(float aspect, Vec2f point, float angle, const DrawColour& colour,
                                 bool flag, Vec2f offset, std::string_view name)
    : DrawPrimitive(kMarker, 10, colour, flag, name), centre_(plus(point, offset)) {
    const float a1 = (angle + draw::kMarkerTurn) * draw::kMarkerAngleScale;
    const float a2 = angle * draw::kMarkerAngleScale;
    sin1_ = std::sin(a1);
    cos1_ = std::cos(a1);
    fit1_ = fit(aspect, a1);
    sin2_ = std::sin(a2);
    cos2_ = std::cos(a2);
    fit2_ = fit(aspect, a2);
}

// Ten cells: the centre, then sine, cosine and fit for the turned arm, followed by the same four
// for the arm at the given angle.
void MarkerPrimitive::appendShapeCells(DrawCells& cells) const {
    appendPoint(cells, centre_);
    appendCell(cells, sin1_);
    appendCell(cells, cos1_);
    appendPoint(cells, fit1_);
    appendCell(cells, sin2_);
    appendCell(cells, cos2_);
    appendPoint(cells, fit2_);
}

void MarkerPrimitive::writeProperties(PropertyBag& bag) const {
    bag.setFloat2(key(msg::kDrawKeyPosition), centre_);
}

LinePrimitive::LinePrimitive(float aspect, Vec2f p0, Vec2f p1, const DrawColour& colour, bool flag,
                             Vec2f offset, std::string_view name)
    : DrawPrimitive(kLine, 8, colour, flag, name), start_(scaledX(p0, offset, aspect)),
      end_(scaledX(p1, offset, aspect)) {
    // With x as the first argument the angle is measured from the y axis: a step along +y gives 0,
    // one along +x a quarter turn. The offset cancels out in the differences. Equal points give
    // angle 0 rather than an error.
    const float theta = std::atan2(p1.x - p0.x, p1.y - p0.y);
    sin_ = std::sin(theta);
    cos_ = std::cos(theta);
    fit_ = fit(aspect, theta);
}

void LinePrimitive::appendShapeCells(DrawCells& cells) const {
    appendPoint(cells, start_);
    appendPoint(cells, end_);
    appendCell(cells, sin_);
    appendCell(cells, cos_);
    appendPoint(cells, fit_);
}

void LinePrimitive::writeProperties(PropertyBag& bag) const {
    bag.setFloat2(key(msg::kDrawKeyStart), start_);
    bag.setFloat2(key(msg::kDrawKeyEnd), end_);
}

// The square root is the diagonal of a frame as wide as the aspect and 1 high. At aspect 0.75 it
// is 1.25, so a radius of 0.2 becomes 0.25 times kHalfExtent. Without scaleByDiagonal the radius
// is stored as given.
DiscPrimitive::DiscPrimitive(float aspect, Vec2f centre, float radius, bool scaleByDiagonal,
                             bool outline, const DrawColour& colour, bool flag, Vec2f offset,
                             std::string_view name)
    : DrawPrimitive(kDisc, 4, colour, flag, name), centre_(plus(centre, offset)),
      radius_(scaleByDiagonal ? radius * draw::kHalfExtent * std::sqrt(aspect * aspect + 1.0f)
                              : radius),
      outline_(outline) {}

void DiscPrimitive::appendShapeCells(DrawCells& cells) const {
    appendPoint(cells, centre_);
    appendCell(cells, radius_);
    // The cells after the centre are floats, so the outline choice travels as 1 or 0.
    appendCell(cells, outline_ ? 1.0f : 0.0f);
}

void DiscPrimitive::writeProperties(PropertyBag& bag) const {
    bag.setFloat2(key(msg::kDrawKeyPosition), centre_);
    bag.setFloat(key(msg::kDrawKeyRadius), radius_);
}

// The base class needs the cell count before the body runs, so the clamp appears here and again
// where the samples are made; both must agree. Five samples make 18 + 2 * 5 = 28 cells.
SegmentPrimitive::SegmentPrimitive(float aspect, float head, Vec2f p0, Vec2f p1,
                                   std::int32_t sampleCount, const SampleEasing* easing,
                                   const DrawColour& colour, bool flag, Vec2f offset,
                                   std::string_view name)
    : DrawPrimitive(kSegment,
                    kShapeCells + 2 * std::clamp(sampleCount, 0, draw::kMaxSegmentSamples), colour,
                    flag, name),
      start_(scaledX(p0, offset, aspect)), end_(scaledX(p1, offset, aspect)),
      headSize_(2.0f * head) {
    // Unlike LinePrimitive, the angles come from the x scaled points. From (0, 0) to (1, 1) at
    // aspect 2 the differences are 2 and 1, not 1 and 1. Here phi is measured from the x axis and
    // places the wings, while theta is measured from the y axis and describes the stroke.
    const float dx = end_.x - start_.x;
    const float dy = end_.y - start_.y;
    const float phi = std::atan2(dy, dx);
    const float theta = std::atan2(dx, dy);
    sin_ = std::sin(theta);
    cos_ = std::cos(theta);
    fit_ = fit(aspect, theta);

    const float length = head * draw::kWingLength;
    // Rotates a vector of the wing's length about the origin, then moves it to the end point. The
    // two calls differ only in the sign of the spread, so the wings lie evenly on either side of
    // one direction.
    const auto wing = [&](float beta) {
        const Vec2f w = rotatePointAround({0.0f, length}, {0.0f, 0.0f}, beta);
        return Vec2f{end_.x + w.x, end_.y + w.y};
    };
    wingA_ = wing(phi + draw::kWingTurn - draw::kWingSpread);
    wingB_ = wing(phi + draw::kWingTurn + draw::kWingSpread);

    const std::int32_t n = std::clamp(sampleCount, 0, draw::kMaxSegmentSamples);
    samples_.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        // The start is sampled but the end is not: n = 4 gives t = 0, 0.25, 0.5 and 0.75. With n =
        // 0 the loop is skipped, so nothing is divided by zero.
        float t = static_cast<float>(i) / static_cast<float>(n);
        // Both a null pointer and an empty function leave t linear. The eased value is not
        // clamped, so a result outside 0 to 1 places the sample beyond the ends of the stroke.
        if (easing != nullptr && *easing)
            t = (*easing)(t);
        samples_.push_back(
            {(1.0f - t) * start_.x + t * end_.x, t * end_.y + (1.0f - t) * start_.y});
    }
}

void SegmentPrimitive::appendShapeCells(DrawCells& cells) const {
    appendPoint(cells, start_);
    appendPoint(cells, end_);
    appendCell(cells, sin_);
    appendCell(cells, cos_);
    appendPoint(cells, fit_);
    // The end point is repeated so that each wing forms a complete pair of points.
    appendPoint(cells, wingA_);
    appendPoint(cells, end_);
    appendPoint(cells, wingB_);
    appendPoint(cells, end_);
    appendCell(cells, headSize_);
    // The last of the 18 fixed cells holds the number of samples, stored as a float; their
    // coordinates follow from cell 18 on.
    appendCell(cells, static_cast<float>(samples_.size()));
    for (const Vec2f& p : samples_)
        appendPoint(cells, p);
}

void SegmentPrimitive::writeProperties(PropertyBag& bag) const {
    bag.setFloat2(key(msg::kDrawKeyStart), start_);
    bag.setFloat2(key(msg::kDrawKeyEnd), end_);
    // Reports the number of coordinates, not of samples: 5 samples are written as 10. Without
    // samples the key is not set.
    if (!samples_.empty())
        bag.set(key(msg::kDrawKeySamples), std::to_string(2 * samples_.size()));
}

// A width equal to or above the radius gives inner radius 0, which leaves no hole: width 0.3 on
// radius 0.2 does so. There is no flag parameter, so the base always receives false.
RingPrimitive::RingPrimitive(float width, Vec2f centre, float radius, const DrawColour& colour,
                             Vec2f offset, std::string_view name)
    : DrawPrimitive(kRing, 4, colour, false, name), centre_(plus(centre, offset)), outer_(radius),
      inner_(radius - width > 0.0f ? radius - width : 0.0f) {}

void RingPrimitive::appendShapeCells(DrawCells& cells) const {
    appendPoint(cells, centre_);
    appendCell(cells, outer_);
    appendCell(cells, inner_);
}

void RingPrimitive::writeProperties(PropertyBag& bag) const {
    bag.setFloat2(key(msg::kDrawKeyPosition), centre_);
}

// Only the half width is multiplied by the aspect; the centre stays normalised. Sizes have no
// lower bound here, unlike in RotatedRectPrimitive, so a size of 0 is stored as 0.
BoxPrimitive::BoxPrimitive(float aspect, Vec2f centre, Vec2f size, float valueA, float valueB,
                           const DrawColour& colour, bool flag, Vec2f offset, std::string_view name)
    : DrawPrimitive(kBox, 6, colour, flag, name),
      centre_(plus(centre, offset)), halfSize_{draw::kHalfExtent * size.x * aspect,
                                               draw::kHalfExtent * size.y},
      valueA_(valueA), valueB_(valueB) {}

void BoxPrimitive::appendShapeCells(DrawCells& cells) const {
    appendPoint(cells, centre_);
    appendPoint(cells, halfSize_);
    appendCell(cells, valueA_);
    appendCell(cells, valueB_);
}

void BoxPrimitive::writeProperties(PropertyBag& bag) const {
    bag.setFloat2(key(msg::kDrawKeyPosition), centre_);
    bag.setFloat2(key(msg::kDrawKeyHalfSize), halfSize_);
    bag.setFloat(key(msg::kDrawKeyValueA), valueA_);
    bag.setFloat(key(msg::kDrawKeyValueB), valueB_);
}

} // namespace me
