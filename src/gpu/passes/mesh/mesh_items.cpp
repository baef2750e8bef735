/*
 * Turns the cells of a mesh into projected and culled triangle items for the GPU. buildItems walks
 * the grid row by row: it projects a cell's corners, drops cells that cannot show and writes up to
 * two triangles per cell into itemStorage_. Once a row is complete, its items get the row's count
 * and end offset and are copied in sorted order to outputArray_. alpha_ is written into the items,
 * so a later setAlpha needs a new build to show.
 */
#include "gpu/passes/mesh/mesh_buffer.h"
#include "gpu/passes/mesh/mesh_constants.h"
#include "gpu/passes/mesh/mesh_errors.h"
#include "messages/mesh.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/values/vector_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace me {
namespace {

constexpr std::uint32_t kKnownFlags = MeshBuffer::kSortDescending | MeshBuffer::kKeepBackFaces |
                                      MeshBuffer::kClampNear | MeshBuffer::kSortAscending;
// Start values for the bounds, with low above high: a corner inside this range replaces them, and
// a build without triangles leaves them reversed.
constexpr float kUnsetLow = 99999.0f;
constexpr float kUnsetHigh = -99999.0f;

struct Projected {
    float x, y, q; // screen position and inverse depth
    float depth;   // after the near clamp
    const std::byte* vertex;
};

// Sorting moves these small entries instead of the 128-byte items; key is the sum of a triangle's
// three depths.
struct SortEntry {
    float key;
    std::int32_t index; // in the item storage
};

// Colours and u, v are stored times the inverse depth, because those products are linear across
// the screen; dividing by the interpolated inverse depth gives the value back. At depth 2, a u of
// 0.5 is stored as 0.25.
void writeItem(std::byte* item, const Projected& a, const Projected& b, const Projected& c,
               float alpha, float winding) {
    const Projected* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const float q = v[i]->q;
        mesh::put(item, mesh::kItemScreen + 8 * i, v[i]->x);
        mesh::put(item, mesh::kItemScreen + 8 * i + 4, v[i]->y);
        mesh::put(item, mesh::kItemInverseDepth + 4 * i, q);
        mesh::put(item, mesh::kItemUv + 8 * i, mesh::get<float>(v[i]->vertex, mesh::kVertexU) * q);
        mesh::put(item, mesh::kItemUv + 8 * i + 4,
                  mesh::get<float>(v[i]->vertex, mesh::kVertexV) * q);
        for (int k = 0; k < 4; ++k)
            mesh::put(item, mesh::kItemColours + 16 * i + 4 * k,
                      mesh::get<float>(v[i]->vertex, mesh::kVertexColour + 4 * k) * q);
    }
    mesh::put(item, mesh::kItemAlpha, alpha);
    mesh::put(item, mesh::kItemId, mesh::get<std::int32_t>(a.vertex, mesh::kVertexId));
    mesh::put(item, mesh::kItemWinding, winding);
}

} // namespace

void MeshBuffer::buildItems(const OutputRegion& rect, float pixelAspect, const float centre[2],
                            float viewAngle, std::uint32_t flags) {
    TraceScope scope("XGMI");
    // Cleared before the checks, so a refused or failed build leaves no items from an earlier one.
    itemCount_ = 0;
    bounds_ = {kUnsetLow, kUnsetLow, kUnsetHigh, kUnsetHigh};
    const auto refuse = [&](const LocalizedText& detail) {
        currentErrorContext().report(code::kMeshInvalid, kNoDetail, module::kMeshBuffers,
                                     SourceLine::here(), scope,
                                     ErrorText().setDetail(detail.text()));
    };
    // The negated comparison refuses NaN along with zero and negative values.
    if (!(pixelAspect > 0.0f) || !std::isfinite(pixelAspect))
        return refuse(LocalizedText(msg::kMeshBadAspect).argFloat('v', pixelAspect));
    if ((flags & ~kKnownFlags) != 0)
        return refuse(LocalizedText(msg::kMeshBadBuildFlags).argUInt32('v', flags));
    if (empty())
        return;

    // An odd 1081 becomes 1082 and gives 541; an even 1080 gives 540.
    const auto extent = [](std::int32_t size) {
        const float s = static_cast<float>(size);
        return (size % 2 != 0 ? s + mesh::kOddPad : s) * kB;
    };
    const float hw = extent(rect.width);
    const float hh = extent(rect.height);
    // A view angle of 90 gives a half angle of 45 degrees, a tangent of 1 and f = 1, so x / z = 1
    // lands hw / pixelAspect from the centre.
    const double angle = static_cast<double>(viewAngle) * kPulseRate / mesh::kViewAngleDivisor;
    const float f = 1.0f / mesh::viewAngleFunction(static_cast<float>(angle));
    const float sx = f * hw / pixelAspect;
    const float sy = f * hh;
    const float cx = centre[0] - static_cast<float>(rect.x);
    const float cy = centre[1] - static_cast<float>(rect.y);
    const float width = static_cast<float>(rect.width);
    const float height = static_cast<float>(rect.height);

    std::vector<SortEntry> order;
    try {
        // Sized once for all rows. The writes below do not check bounds, so itemRoom_ must cover
        // two items per four-vertex cell and at least one item per row.
        order.resize(itemRoom_);
    } catch (const std::bad_alloc&) {
        currentErrorContext().report(code::kMeshTooLarge, kNoDetail, module::kMeshBuffers,
                                     SourceLine::here(), scope);
        return;
    }

    const std::int32_t perCell = verticesPerCell();
    std::int32_t rowEnd = 0; // in words
    for (std::int32_t row = 0; row < rows_; ++row) {
        const std::int32_t rowStart = itemCount_;
        for (std::int32_t column = 0; column < cellsPerRow_; ++column) {
            const std::byte* first = cellAddress(row, column);
            Projected p[4];
            for (int i = 0; i < 4; ++i) {
                // A three-vertex cell repeats its first vertex as the fourth corner, which changes
                // none of the tests below.
                const std::byte* v = first + mesh::kVertexBytes * (i < perCell ? i : 0);
                float z = mesh::get<float>(v, mesh::kVertexDepth);
                if ((flags & kClampNear) != 0 && z < mesh::kNearDepth)
                    z = mesh::kNearDepth;
                const float q = 1.0f / z;
                p[i] = {sx * mesh::get<float>(v, mesh::kVertexX) * q + cx,
                        sy * mesh::get<float>(v, mesh::kVertexY) * q + cy, q, z, v};
            }
            // A cell is dropped only when all its corners lie beyond the same edge, or when none
            // is more than one pixel from the first. A cell that spans the rect with every corner
            // outside is kept.
            bool left = false, right = false, below = false, above = false, large = false;
            for (int i = 0; i < 4; ++i) {
                left |= p[i].x >= 0.0f;
                right |= p[i].x < width;
                below |= p[i].y >= 0.0f;
                above |= p[i].y < height;
                if (i > 0)
                    large |= std::hypot(p[i].x - p[0].x, p[i].y - p[0].y) > 1.0f;
            }
            if (!(left && right && below && above && large))
                continue;

            const auto emit = [&](const Projected& a, const Projected& b, const Projected& c,
                                  float winding) {
                std::byte* item =
                    itemStorage_.get() + mesh::kItemBytes * static_cast<std::size_t>(itemCount_);
                writeItem(item, a, b, c, alpha_, winding);
                for (const Projected* v : {&a, &b, &c}) {
                    bounds_[0] = std::min(bounds_[0], v->x);
                    bounds_[1] = std::min(bounds_[1], v->y);
                    bounds_[2] = std::max(bounds_[2], v->x);
                    bounds_[3] = std::max(bounds_[3], v->y);
                }
                order[static_cast<std::size_t>(itemCount_)] = {a.depth + b.depth + c.depth,
                                                               itemCount_};
                ++itemCount_;
            };
            // Twice the signed area, negated: corners (0, 0), (10, 0), (10, 10) give 0 * 0 - 10 *
            // 10 = -100, a front face. A zero area emits nothing.
            const float d =
                (p[2].x - p[1].x) * (p[1].y - p[0].y) - (p[2].y - p[1].y) * (p[1].x - p[0].x);
            if (d < 0.0f)
                emit(p[0], p[1], p[2], 1.0f);
            else if (d > 0.0f && (flags & kKeepBackFaces) != 0)
                emit(p[0], p[1], p[2], -1.0f);
            if (perCell == 4) {
                // With (0, 10) as the fourth corner, e = -10 * 10 - 0 * 10 = -100, again a front
                // face. The item stores corners 0, 3, 2, which reverses their turn, so the winding
                // signs are swapped against the first triangle.
                const float e =
                    (p[3].x - p[2].x) * (p[2].y - p[0].y) - (p[3].y - p[2].y) * (p[2].x - p[0].x);
                if (e < 0.0f)
                    emit(p[0], p[3], p[2], -1.0f);
                else if (e > 0.0f && (flags & kKeepBackFaces) != 0)
                    emit(p[0], p[3], p[2], 1.0f);
            }
        }

        std::int32_t emitted = itemCount_ - rowStart;
        if (emitted == 0) {
            // A placeholder keeps every row's range in the array; the passes skip it.
            std::byte* item =
                itemStorage_.get() + mesh::kItemBytes * static_cast<std::size_t>(itemCount_);
            // Only the row fields are written; the rest of the item keeps earlier contents, so
            // readers must test for a row count of 0 first. With 3 items in row 0 and none in row
            // 1, the row ends are 96 and 128.
            rowEnd += mesh::kItemWords;
            mesh::put(item, mesh::kItemRowCount, std::int32_t{0});
            mesh::put(item, mesh::kItemRowEnd, rowEnd);
            order[static_cast<std::size_t>(itemCount_)] = {0.0f, itemCount_};
            ++itemCount_;
        } else {
            rowEnd += mesh::kItemWords * emitted;
            for (std::int32_t i = rowStart; i < itemCount_; ++i) {
                std::byte* item =
                    itemStorage_.get() + mesh::kItemBytes * static_cast<std::size_t>(i);
                mesh::put(item, mesh::kItemRowCount, emitted);
                mesh::put(item, mesh::kItemRowEnd, rowEnd);
            }
        }

        const auto begin = order.begin() + rowStart;
        const auto end = order.begin() + itemCount_;
        // Ascending wins when both flags are set. Equal depths keep their emission order, and the
        // sort stays within the row, whose range is already fixed in its items.
        if ((flags & kSortAscending) != 0)
            std::stable_sort(begin, end,
                             [](const SortEntry& a, const SortEntry& b) { return a.key < b.key; });
        else if ((flags & kSortDescending) != 0)
            std::stable_sort(begin, end,
                             [](const SortEntry& a, const SortEntry& b) { return a.key > b.key; });
        for (std::int32_t i = rowStart; i < itemCount_; ++i)
            std::memcpy(outputArray_.get() + mesh::kItemBytes * static_cast<std::size_t>(i),
                        itemStorage_.get() +
                            mesh::kItemBytes *
                                static_cast<std::size_t>(order[static_cast<std::size_t>(i)].index),
                        mesh::kItemBytes);
    }
}

} // namespace me
