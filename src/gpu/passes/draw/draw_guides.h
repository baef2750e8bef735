#pragma once

#include "gpu/passes/draw/draw_list.h"

#include <array>
#include <string_view>

namespace me {

// One guide box: a rectangle scaled about the guides' anchor, unrotated, pivot (kB, kB).
struct GuideBox {
    Vec2f position;
    Vec2f size;
    float scale = 1.0f;
    DrawColour colour{};
    bool flag = true;
    std::string_view name;
};

// The module effect's guides: the box at the first and at the last scale, a line joining each
// pair of their corners, and optionally the box at the current scale, filled.
void addGuides(DrawList& list, Vec2f anchor, const GuideBox& first, const GuideBox& last,
               const DrawColour& lineColour, bool lineFlag,
               const std::array<std::string_view, 4>& lineNames, const GuideBox* current);

} // namespace me
