/*
 * Holds the part shared by all shapes: the prefixed name, and the leading cells written before the
 * shape's own.
 */
#include "gpu/passes/draw/draw_primitive.h"

#include "messages/draw.h"

namespace me {

DrawPrimitive::DrawPrimitive(Type type, std::int32_t ownCells, const DrawColour& colour, bool flag,
                             std::string_view name)
    : type_(type), cellCount_(kBaseCells + ownCells), colour_(colour), flag_(flag) {
    // Loaded once, by the first primitive made, and reused by later ones.
    static const std::string prefix = loadStoredMessage(msg::kDrawNamePrefix, 0);
    name_.reserve(prefix.size() + name.size());
    name_.append(prefix).append(name);
}

void DrawPrimitive::appendCells(DrawCells& cells) const {
    // One type cell, four colour cells and one flag cell must add up to kBaseCells, 6, or the
    // list's cell total goes wrong.
    appendCell(cells, static_cast<float>(type_));
    for (const float word : colour_)
        appendCell(cells, word);
    appendCell(cells, flag_ ? 1.0f : 0.0f);
    appendShapeCells(cells);
}

std::string DrawPrimitive::key(StoredMessage suffix) const {
    return name_ + loadStoredMessage(suffix, 0);
}

} // namespace me
