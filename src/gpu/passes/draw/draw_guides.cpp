/*
 * Builds the guides from draw-list calls, in drawing order: the first and last boxes, the four
 * lines between their corners, then the current box if there is one.
 */
#include "gpu/passes/draw/draw_guides.h"

#include "gpu/passes/draw/draw_builders.h"

namespace me {

void addGuides(DrawList& list, Vec2f anchor, const GuideBox& first, const GuideBox& last,
               const DrawColour& lineColour, bool lineFlag,
               const std::array<std::string_view, 4>& lineNames, const GuideBox* current) {
    constexpr Vec2f kPivot{kB, kB};
    // The corners come back by value, from the box in the caller's colour, so the lines ignore the
    // shadow offset.
    const auto box = [&](const GuideBox& b) {
        return addRect(list, b.position, b.size, b.scale, anchor, 0.0f, kPivot, b.colour, b.flag,
                       b.name)
            .corners();
    };
    const RotatedRectPrimitive::Corners from = box(first);
    const RotatedRectPrimitive::Corners to = box(last);
    // Corners are stored as x, y pairs: k = 1 reads elements 2 and 3.
    for (std::size_t k = 0; k < 4; ++k)
        addLine(list, {from[2 * k], from[2 * k + 1]}, {to[2 * k], to[2 * k + 1]}, lineColour,
                lineFlag, lineNames[k]);
    if (current != nullptr)
        addRectWithValue(list, current->position, current->size, current->scale, anchor, 0.0f,
                         kPivot, current->colour, current->flag, current->name);
}

} // namespace me
