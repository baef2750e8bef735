/*
 * Allocates a grid of triangle or quad cells and writes transformed vertices into it. create sizes
 * and zero-fills the three arrays, after which the writers check the cell type and position, find
 * the cell's address and store its vertices one after another through writeVertex. The transform
 * and the alpha are state of the buffer, applied at the moment of writing, so they have to be set
 * before the cells they are meant for. Errors go to the thread's error context, and a refused
 * write leaves the arrays untouched.
 */
#include "gpu/passes/mesh/mesh_buffer.h"

#include "gpu/passes/mesh/mesh_errors.h"
#include "messages/mesh.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/trace_scope.h"

#include <limits>

namespace me {
namespace {

// Line numbers reported with particular errors. They are fixed values and do not follow the
// position of the code, unlike SourceLine::here().
constexpr SourceLine kLineOverCapacity{185};
constexpr SourceLine kLineRowOutside{207};
constexpr SourceLine kLineColumnOutside{213};
constexpr SourceLine kLineFullRowOutside{352};
constexpr SourceLine kLineFullColumnOutside{348};

// Items address their row's end in 32-bit words of the output array.
constexpr std::size_t kMaxItems =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) / mesh::kItemWords;

void refuse(ModuleId module, ErrorCode code, SourceLine line, TraceScope& scope,
            std::string detail) {
    currentErrorContext().report(code, kNoDetail, module, line, scope,
                                 ErrorText().setDetail(std::move(detail)));
}

// Block is a template parameter because MeshBuffer keeps that type private. calloc returns null
// when memory runs out or count times size overflows, and its memory has to go back through
// std::free, as FreeBlock does.
template <class Block>
Block zeroed(std::size_t count, std::size_t size) {
    return Block(static_cast<std::byte*>(std::calloc(count, size)));
}

} // namespace

bool MeshBuffer::create(std::uint64_t capacity, std::int32_t cellsPerRow, std::int32_t rows,
                        std::int32_t flags) {
    TraceScope scope("XGMC");
    // Done ahead of the checks, so that each refusal below leaves an empty buffer rather than the
    // previous grid.
    release();
    const auto invalid = [&](StoredMessage text, std::int32_t value) {
        refuse(module::kMeshBuffers, code::kMeshInvalid, SourceLine::here(), scope,
               LocalizedText(text).argInt32('v', value).text());
        return false;
    };
    if (flags != kTriangleCells && flags != kQuadCells)
        return invalid(msg::kMeshBadFlags, flags);
    if (cellsPerRow < 1)
        return invalid(msg::kMeshBadColumns, cellsPerRow);
    if (rows < 1)
        return invalid(msg::kMeshBadRows, rows);

    // A quad needs two places because items are triangles. Ten quads per row in four rows make 40
    // cells, 160 vertices and room for 80 items.
    const std::size_t perCell = flags == kQuadCells ? 4 : 3;
    const std::size_t cells =
        static_cast<std::size_t>(cellsPerRow) * static_cast<std::size_t>(rows);
    const std::size_t room = flags == kQuadCells ? 2 * cells : cells;
    const std::size_t perRow = static_cast<std::size_t>(cellsPerRow) * perCell;
    const bool addressable =
        room <= kMaxItems &&
        perRow <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // Held in locals first: if one allocation fails, the others free themselves and the members
    // stay empty. Sizes that are not addressable leave all three null and so end in the same
    // refusal.
    Block vertices, storage, output;
    if (addressable) {
        vertices = zeroed<Block>(cells * perCell, mesh::kVertexBytes);
        storage = zeroed<Block>(room, mesh::kItemBytes);
        output = zeroed<Block>(room, mesh::kItemBytes);
    }
    if (!vertices || !storage || !output) {
        refuse(module::kMeshBuffers, code::kMeshTooLarge, SourceLine::here(), scope,
               LocalizedText(msg::kMeshTooLarge)
                   .argInt32('c', cellsPerRow)
                   .argInt32('r', rows)
                   .text());
        return false;
    }

    flags_ = flags;
    verticesPerRow_ = static_cast<std::int32_t>(perRow);
    cellsPerRow_ = cellsPerRow;
    itemCount_ = cellsPerRow;
    rows_ = rows;
    alpha_ = 1.0f;
    itemRoom_ = room;
    vertices_ = std::move(vertices);
    itemStorage_ = std::move(storage);
    outputArray_ = std::move(output);
    // Tested after the members are set, so this false keeps the arrays, while the refusals above
    // do not. Room for 80 items needs a capacity of at least 320.
    if (4 * static_cast<std::uint64_t>(room) > capacity) {
        currentErrorContext().report(code::kMeshTooLarge, kNoDetail, module::kMeshBuffers,
                                     kLineOverCapacity, scope);
        return false;
    }
    return true;
}

// With rows_ and cellsPerRow_ at 0 no cell is inside the grid, so the writers refuse until the
// next create. The transforms and the alpha are left as they are.
void MeshBuffer::release() {
    vertices_.reset();
    itemStorage_.reset();
    outputArray_.reset();
    cellsPerRow_ = verticesPerRow_ = rows_ = flags_ = itemCount_ = 0;
    itemRoom_ = 0;
}

// The matrix starts out all zeros and create does not set it; vertices written in that state get
// zero for each coordinate.
void MeshBuffer::resetTransform() {
    transform_ = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// n multiplies from the right, so it acts on a vertex before what the transform already held, and
// the translation in the fourth elements stays. A row {1, 0, 0, 5} scaled by 2 becomes {2, 0, 0,
// 5}, which takes x = 1 to 7.
void MeshBuffer::multiplyTransform(const Matrix3& n) {
    for (int r = 0; r < 4; ++r) {
        float* row = &transform_[4 * r];
        // Saved first, because the loop overwrites the elements it computes from.
        const float a = row[0], b = row[1], c = row[2];
        for (int k = 0; k < 3; ++k)
            row[k] = a * n[k] + b * n[3 + k] + c * n[6 + k];
    }
}

bool MeshBuffer::checkCell(std::int32_t row, std::int32_t column) const {
    if (row >= 0 && row < rows_ && column >= 0 && column < cellsPerRow_)
        return true;
    TraceScope scope("XGMB");
    // When both row and column are outside, the row is the one reported.
    if (row < 0 || row >= rows_)
        currentErrorContext().report(code::kMeshRowOutside, kNoDetail, module::kMeshBuffers,
                                     kLineRowOutside, scope);
    else
        currentErrorContext().report(code::kMeshColumnOutside, kNoDetail, module::kMeshBuffers,
                                     kLineColumnOutside, scope);
    return false;
}

std::byte* MeshBuffer::cellAddress(std::int32_t row, std::int32_t column) const {
    if (row < 0 || row >= rows_ || column < 0 || column >= cellsPerRow_)
        return nullptr;
    // With ten quads per row, row 2 and column 3 give 2 * 40 + 3 * 4 = 92, which is byte 3680 at
    // 40 bytes a vertex.
    const std::size_t index =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(verticesPerRow_) +
        static_cast<std::size_t>(column) * static_cast<std::size_t>(verticesPerCell());
    return vertices_.get() + index * mesh::kVertexBytes;
}

// Four vertices written into a three-vertex cell would run into the next cell, or past the array
// from the last one, so the writers ask this before they touch memory.
bool MeshBuffer::writerFits(std::int32_t vertices) const {
    if (empty() || vertices == verticesPerCell())
        return true; // an empty buffer refuses the cell itself
    TraceScope scope("XGMB");
    refuse(module::kMeshBuffers, code::kMeshInvalid, SourceLine::here(), scope,
           LocalizedText(msg::kMeshWrongWriter)
               .argInt32('w', vertices)
               .argInt32('v', verticesPerCell())
               .text());
    return false;
}

void MeshBuffer::writeVertex(std::byte* at, const Vertex& v, const std::array<float, 4>& colour,
                             std::int32_t id) const {
    const Matrix4& m = transform_;
    const auto row = [&](int r) {
        return m[4 * r] * v.x + m[4 * r + 1] * v.y + m[4 * r + 2] * v.z + m[4 * r + 3];
    };
    mesh::put(at, mesh::kVertexX, row(0));
    mesh::put(at, mesh::kVertexY, row(1));
    // Depth is stored as the negated z of the transformed position. The matrix's fourth row is not
    // applied, so no division takes place here.
    mesh::put(at, mesh::kVertexDepth, -row(2));
    mesh::put(at, mesh::kVertexU, v.u);
    mesh::put(at, mesh::kVertexV, v.v);
    for (std::size_t i = 0; i < 4; ++i)
        mesh::put(at, mesh::kVertexColour + 4 * i, colour[i]);
    mesh::put(at, mesh::kVertexId, id);
}

// Nothing is written unless both the cell type and the position pass, and after that cellAddress
// cannot return null. The colour is white, with the alpha in force at this call stored in each
// vertex.
void MeshBuffer::writeTriangle(std::int32_t row, std::int32_t column,
                               const std::array<Vertex, 3>& v, std::int32_t id) {
    if (!writerFits(3) || !checkCell(row, column))
        return;
    std::byte* at = cellAddress(row, column);
    for (const Vertex& vertex : v) {
        writeVertex(at, vertex, {1.0f, 1.0f, 1.0f, alpha_}, id);
        at += mesh::kVertexBytes;
    }
}

// Follows the same path as writeTriangle; the four vertices are stored in the order given.
void MeshBuffer::writeQuad(std::int32_t row, std::int32_t column, const std::array<Vertex, 4>& v,
                           std::int32_t id) {
    if (!writerFits(4) || !checkCell(row, column))
        return;
    std::byte* at = cellAddress(row, column);
    for (const Vertex& vertex : v) {
        writeVertex(at, vertex, {1.0f, 1.0f, 1.0f, alpha_}, id);
        at += mesh::kVertexBytes;
    }
}

void MeshBuffer::writeQuadFull(std::int32_t row, std::int32_t column,
                               const std::array<FullVertex, 4>& v, std::int32_t id) {
    if (!writerFits(4))
        return;
    // Tests the range itself instead of calling checkCell, because its errors carry a different
    // module and different line numbers. As there, the row takes precedence.
    if (row < 0 || row >= rows_ || column < 0 || column >= cellsPerRow_) {
        TraceScope scope("XGMB");
        const bool rowOutside = row < 0 || row >= rows_;
        currentErrorContext().report(
            rowOutside ? code::kMeshRowOutside : code::kMeshColumnOutside, kNoDetail,
            module::kGpuPasses, rowOutside ? kLineFullRowOutside : kLineFullColumnOutside, scope);
        return;
    }
    std::byte* at = cellAddress(row, column);
    for (const FullVertex& f : v) {
        // The factor scales the buffer's alpha and does not replace it: an alpha of 0.5 with a
        // factor of 0.5 stores 0.25.
        writeVertex(at, {f.x, f.y, f.z, f.u, f.v}, {f.c1, f.c2, f.c3, alpha_ * f.factor}, id);
        at += mesh::kVertexBytes;
    }
}

} // namespace me
