/*
 * Turns drawing calls into primitives appended to the draw list. The narrower builders fill in
 * fixed arguments and forward to a fuller one, and the fullest of each shape hands a small factory
 * to addWithShadow, which runs it once or twice and pushes the results. The list owns what is
 * pushed, so the returned references last until the list is cleared or destroyed.
 */
#include "gpu/passes/draw/draw_builders.h"

#include "gpu/passes/draw/draw_constants.h"

#include <cmath>
#include <memory>

namespace me {
namespace {

// make(colour, offset) builds one copy; the shadow copy, when the list has one, goes in first.
template <class Make>
auto& addWithShadow(DrawList& list, const DrawColour& colour, Make make) {
    // List order is drawing order, so the shadow has to be pushed before the main copy. It is a
    // primitive of its own, which the caller gets no reference to.
    if (list.shadow())
        list.push(make(list.shadowColour(), list.shadowOffset()));
    // The zero offset leaves this copy where the caller put it. The reference survives later
    // pushes, because growth of the list moves the owning pointers and not the primitives.
    return list.push(make(colour, Vec2f{}));
}

constexpr RotatedRectPrimitive::CornerRadii kSquareCorners{};
constexpr Vec2f kCentre{kB, kB};

} // namespace

RotatedRectPrimitive& addRotatedRect(DrawList& list, Vec2f position, Vec2f size, float scale,
                                     Vec2f anchor, float angle, Vec2f pivot,
                                     const RotatedRectPrimitive::CornerRadii& corners, float value,
                                     const DrawColour& colour, bool flag, std::string_view name) {
    // Both copies share all arguments but colour and offset. The factory runs before this function
    // returns, so capturing the arguments by reference is enough.
    return addWithShadow(list, colour, [&](const DrawColour& c, Vec2f offset) {
        return std::make_unique<RotatedRectPrimitive>(list.aspect(), position, size, scale, anchor,
                                                      angle, pivot, corners, value, c, flag, offset,
                                                      name);
    });
}

RotatedRectPrimitive& addRect(DrawList& list, Vec2f position, Vec2f size, float scale, Vec2f anchor,
                              float angle, Vec2f pivot, const DrawColour& colour, bool flag,
                              std::string_view name) {
    // The zero stands where addRectWithValue passes draw::kRectValue, 0.25; otherwise the two
    // calls are alike.
    return addRotatedRect(list, position, size, scale, anchor, angle, pivot, kSquareCorners, 0.0f,
                          colour, flag, name);
}

RotatedRectPrimitive& addRectWithValue(DrawList& list, Vec2f position, Vec2f size, float scale,
                                       Vec2f anchor, float angle, Vec2f pivot,
                                       const DrawColour& colour, bool flag, std::string_view name) {
    return addRotatedRect(list, position, size, scale, anchor, angle, pivot, kSquareCorners,
                          draw::kRectValue, colour, flag, name);
}

RotatedRectPrimitive& addRoundedRect(DrawList& list, Vec2f position, Vec2f size, float scale,
                                     Vec2f anchor, float angle, Vec2f pivot,
                                     const RotatedRectPrimitive::CornerRadii& corners,
                                     const DrawColour& colour, bool flag, std::string_view name) {
    return addRotatedRect(list, position, size, scale, anchor, angle, pivot, corners, 0.0f, colour,
                          flag, name);
}

RotatedRectPrimitive& addPlainRect(DrawList& list, Vec2f position, Vec2f size,
                                   const DrawColour& colour, bool flag, std::string_view name) {
    return addRotatedRect(list, position, size, kOne, kCentre, 0.0f, kCentre, kSquareCorners, 0.0f,
                          colour, flag, name);
}

RotatedRectPrimitive& addPlainRectWithValue(DrawList& list, Vec2f position, Vec2f size,
                                            const DrawColour& colour, bool flag,
                                            std::string_view name) {
    return addRotatedRect(list, position, size, kOne, kCentre, 0.0f, kCentre, kSquareCorners,
                          draw::kRectValue, colour, flag, name);
}

SegmentPrimitive& addSegment(DrawList& list, Vec2f start, Vec2f end, std::int32_t sampleCount,
                             const SampleEasing* easing, const DrawColour& colour, bool flag,
                             std::string_view name) {
    return addWithShadow(list, colour, [&](const DrawColour& c, Vec2f offset) {
        return std::make_unique<SegmentPrimitive>(list.aspect(), list.lineUnit(), start, end,
                                                  sampleCount, easing, c, flag, offset, name);
    });
}

SegmentPrimitive& addSegmentTo(DrawList& list, Vec2f start, Vec2f end, const DrawColour& colour,
                               bool flag, std::string_view name) {
    return addSegment(list, start, end, 0, nullptr, colour, flag, name);
}

// Finds the far end from the angle and length, then draws out to it or, with advance, back from
// it. Calls with advance chain: from (0.5, 0.5) at angle 0 and length 0.1 the point goes to (0.5,
// 0.6), and a second such call takes it to (0.5, 0.7).
SegmentPrimitive& addSegmentFromWithSamples(DrawList& list, Vec2f& point, double angle,
                                            float length, bool advance, std::int32_t sampleCount,
                                            const SampleEasing* easing, const DrawColour& colour,
                                            bool flag, std::string_view name) {
    const float a = static_cast<float>(angle);
    // A copy, since point is the caller's variable and is overwritten below while the old position
    // is still needed as the segment's other end.
    const Vec2f from = point;
    // The length is in frame heights but x is in widths, so the x step is divided by the aspect.
    // With aspect 2, length 0.5 and an angle of pi/2, x grows by 0.25 and y stays about the same;
    // at angle 0, y grows by 0.5 and x stays.
    const Vec2f to{from.x + std::sin(a) / list.aspect() * length, from.y + std::cos(a) * length};
    if (!advance)
        return addSegment(list, from, to, sampleCount, easing, colour, flag, name);
    point = to;
    // The far end is now the start argument; passing the ends the other way round would reverse
    // the segment's direction for its samples.
    return addSegment(list, to, from, sampleCount, easing, colour, flag, name);
}

SegmentPrimitive& addSegmentFrom(DrawList& list, Vec2f& point, double angle, float length,
                                 bool advance, const DrawColour& colour, bool flag,
                                 std::string_view name) {
    return addSegmentFromWithSamples(list, point, angle, length, advance, 0, nullptr, colour, flag,
                                     name);
}

DiscPrimitive& addDisc(DrawList& list, Vec2f centre, float radius, const DrawColour& colour,
                       bool flag, std::string_view name) {
    return addWithShadow(list, colour, [&](const DrawColour& c, Vec2f offset) {
        return std::make_unique<DiscPrimitive>(list.aspect(), centre, radius, true, false, c, flag,
                                               offset, name);
    });
}

DiscPrimitive& addDot(DrawList& list, Vec2f centre, const DrawColour& colour,
                      std::string_view name) {
    // The radius follows the line width: with a line unit of 0.002 it is 0.004. The two booleans
    // are the reverse of those in addDisc, and the flag is fixed to false.
    return addWithShadow(list, colour, [&](const DrawColour& c, Vec2f offset) {
        return std::make_unique<DiscPrimitive>(list.aspect(), centre, 2.0f * list.lineUnit(), false,
                                               true, c, false, offset, name);
    });
}

RingPrimitive& addRing(DrawList& list, Vec2f centre, const DrawColour& colour,
                       std::string_view name) {
    // The ring takes the line unit first and the aspect only inside a product, unlike the other
    // shapes here, which take the aspect as their first argument.
    return addWithShadow(list, colour, [&](const DrawColour& c, Vec2f offset) {
        return std::make_unique<RingPrimitive>(list.lineUnit(), centre, list.aspect() * kRingFactor,
                                               c, offset, name);
    });
}

MarkerPrimitive& addMarker(DrawList& list, Vec2f point, double angle, const DrawColour& colour,
                           bool flag, std::string_view name) {
    return addWithShadow(list, colour, [&](const DrawColour& c, Vec2f offset) {
        return std::make_unique<MarkerPrimitive>(list.aspect(), point, static_cast<float>(angle), c,
                                                 flag, offset, name);
    });
}

LinePrimitive& addLine(DrawList& list, Vec2f start, Vec2f end, const DrawColour& colour, bool flag,
                       std::string_view name) {
    return addWithShadow(list, colour, [&](const DrawColour& c, Vec2f offset) {
        return std::make_unique<LinePrimitive>(list.aspect(), start, end, c, flag, offset, name);
    });
}

BoxPrimitive& addBox(DrawList& list, Vec2f centre, Vec2f size, float valueA, std::int32_t valueB,
                     const DrawColour& colour, bool flag, std::string_view name) {
    // The integer valueB becomes a float: whole numbers up to 16,777,216 in size convert exactly,
    // larger ones may round.
    return addWithShadow(list, colour, [&](const DrawColour& c, Vec2f offset) {
        return std::make_unique<BoxPrimitive>(list.aspect(), centre, size, valueA,
                                              static_cast<float>(valueB), c, flag, offset, name);
    });
}

} // namespace me
