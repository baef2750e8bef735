/*
 * Derives a frame's line measures from its region, and lays the collected primitives out as one
 * run of cells.
 */
#include "gpu/passes/draw/draw_list.h"

#include "gpu/passes/draw/draw_constants.h"

namespace me {

// The region is kept by pointer and must outlive the list, and neither side may be zero. Height
// 1080 and lineWidth 2 give a line unit of about 0.00185 and an inverse of 540.
DrawList::DrawList(const OutputRegion& region, float aspectFactor, bool enabled, std::int32_t mode,
                   float lineWidth, bool shadow)
    : region_(&region),
      aspect_(static_cast<float>(region.width) / static_cast<float>(region.height) * aspectFactor),
      enabled_(enabled), mode_(mode),
      lineUnit_(kOne / static_cast<float>(region.height) * lineWidth),
      halfLineUnit_(lineUnit_ * kB), inverseLineUnit_(draw::kInverseLine / lineUnit_),
      shadow_(shadow), shadowOffset_{kOne / static_cast<float>(region.width) * lineWidth,
                                     -(kOne / static_cast<float>(region.height)) * lineWidth} {
    primitives_.reserve(kReserved);
}

void DrawList::clear() {
    primitives_.clear();
    // push only adds to this count, so it must restart together with the list.
    totalCells_ = 0;
}

void DrawList::serialise(DrawCells& cells) const {
    const std::size_t needed = cells.size() + static_cast<std::size_t>(totalCells_);
    if (cells.capacity() < needed)
        cells.reserve(needed);
    for (const auto& primitive : primitives_)
        primitive->appendCells(cells);
}

} // namespace me
