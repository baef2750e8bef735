#pragma once

#include "gpu/passes/draw/draw_list.h"
#include "gpu/passes/draw/rotated_rect_primitive.h"
#include "gpu/passes/draw/shape_primitives.h"

#include <string_view>

// Builders of the draw list: each makes a primitive with the list's settings and appends it.
// With the list's shadow set, a copy in the shadow colour, moved by the shadow offset, goes in
// first. Each returns the primitive in the caller's colour. Angles are in degrees except where
// said.
namespace me {

RotatedRectPrimitive& addRotatedRect(DrawList& list, Vec2f position, Vec2f size, float scale,
                                     Vec2f anchor, float angle, Vec2f pivot,
                                     const RotatedRectPrimitive::CornerRadii& corners, float value,
                                     const DrawColour& colour, bool flag, std::string_view name);
RotatedRectPrimitive& addRect(DrawList& list, Vec2f position, Vec2f size, float scale, Vec2f anchor,
                              float angle, Vec2f pivot, const DrawColour& colour, bool flag,
                              std::string_view name);
// As addRect, filled at the fixed opacity draw::kRectValue.
RotatedRectPrimitive& addRectWithValue(DrawList& list, Vec2f position, Vec2f size, float scale,
                                       Vec2f anchor, float angle, Vec2f pivot,
                                       const DrawColour& colour, bool flag, std::string_view name);
RotatedRectPrimitive& addRoundedRect(DrawList& list, Vec2f position, Vec2f size, float scale,
                                     Vec2f anchor, float angle, Vec2f pivot,
                                     const RotatedRectPrimitive::CornerRadii& corners,
                                     const DrawColour& colour, bool flag, std::string_view name);
// Unrotated, unscaled, square-cornered.
RotatedRectPrimitive& addPlainRect(DrawList& list, Vec2f position, Vec2f size,
                                   const DrawColour& colour, bool flag, std::string_view name);
RotatedRectPrimitive& addPlainRectWithValue(DrawList& list, Vec2f position, Vec2f size,
                                            const DrawColour& colour, bool flag,
                                            std::string_view name);

// easing may be null.
SegmentPrimitive& addSegment(DrawList& list, Vec2f start, Vec2f end, std::int32_t sampleCount,
                             const SampleEasing* easing, const DrawColour& colour, bool flag,
                             std::string_view name);
SegmentPrimitive& addSegmentTo(DrawList& list, Vec2f start, Vec2f end, const DrawColour& colour,
                               bool flag, std::string_view name);
// A segment of the length from the point at the angle (radians, from the vertical). With
// advance, the point moves to the far end and the segment runs from there back to it.
SegmentPrimitive& addSegmentFrom(DrawList& list, Vec2f& point, double angle, float length,
                                 bool advance, const DrawColour& colour, bool flag,
                                 std::string_view name);
SegmentPrimitive& addSegmentFromWithSamples(DrawList& list, Vec2f& point, double angle,
                                            float length, bool advance, std::int32_t sampleCount,
                                            const SampleEasing* easing, const DrawColour& colour,
                                            bool flag, std::string_view name);

// radius per half diagonal of the frame.
DiscPrimitive& addDisc(DrawList& list, Vec2f centre, float radius, const DrawColour& colour,
                       bool flag, std::string_view name);
// An outlined disc two line units wide.
DiscPrimitive& addDot(DrawList& list, Vec2f centre, const DrawColour& colour,
                      std::string_view name);
RingPrimitive& addRing(DrawList& list, Vec2f centre, const DrawColour& colour,
                       std::string_view name);
MarkerPrimitive& addMarker(DrawList& list, Vec2f point, double angle, const DrawColour& colour,
                           bool flag, std::string_view name);
LinePrimitive& addLine(DrawList& list, Vec2f start, Vec2f end, const DrawColour& colour, bool flag,
                       std::string_view name);
BoxPrimitive& addBox(DrawList& list, Vec2f centre, Vec2f size, float valueA, std::int32_t valueB,
                     const DrawColour& colour, bool flag, std::string_view name);

} // namespace me
