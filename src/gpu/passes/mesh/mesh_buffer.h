#pragma once

#include "gpu/backends/devices/output_region.h"
#include "gpu/passes/mesh/mesh_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace me {

// A grid of rows x cellsPerRow cells of three or four 40-byte vertices (mesh_layout.h), whose
// positions go through the buffer's transform as they are written, and the 128-byte triangle
// items built from them for the mesh item passes. Failures are reported to the thread's error
// context; a refused buffer is empty.
class MeshBuffer {
public:
    static constexpr std::int32_t kTriangleCells = 1;
    static constexpr std::int32_t kQuadCells = 2;

    // Flags of buildItems.
    static constexpr std::uint32_t kSortDescending = 1; // by depth key, per row
    static constexpr std::uint32_t kKeepBackFaces = 4;  // with the opposite winding sign
    static constexpr std::uint32_t kClampNear = 16;     // lift depths to mesh::kNearDepth
    static constexpr std::uint32_t kSortAscending = 32; // wins over kSortDescending

    struct Vertex {
        float x, y, z, u, v;
    };
    // With three colour components and a factor of the alpha.
    struct FullVertex {
        float x, y, z, u, v, c1, c2, c3, factor;
    };
    using Matrix3 = std::array<float, 9>;  // row-major
    using Matrix4 = std::array<float, 16>; // row-major; translation in each row's fourth element

    MeshBuffer() = default;
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;
    ~MeshBuffer() { release(); }

    // Releases what the buffer holds, then lays out and zero-fills the vertices and the two item
    // arrays. capacity is the holder's 64-bit count: four times the item room must not exceed
    // it. False when refused, with the buffer left empty, or over capacity, with the arrays
    // kept (700000).
    bool create(std::uint64_t capacity, std::int32_t cellsPerRow, std::int32_t rows,
                std::int32_t flags);
    // Frees the arrays and empties the buffer; again is harmless.
    void release();

    void resetTransform();
    // The transform's 3 x 3 part becomes itself times m.
    void multiplyTransform(const Matrix3& m);
    void saveTransform() { savedTransform_ = transform_; }
    void restoreTransform() { transform_ = savedTransform_; }
    // angle in degrees about the axis (ax, ay, az), which is not normalised.
    void rotate(float angle, float ax, float ay, float az);
    void scale(float sx, float sy, float sz);
    void translate(float tx, float ty, float tz);
    void setAlpha(float value);

    // True for a cell inside the grid; otherwise reports 700001 (row) or 700002 (column).
    bool checkCell(std::int32_t row, std::int32_t column) const;
    // The cell's first vertex, or null outside the grid (nothing reported).
    std::byte* cellAddress(std::int32_t row, std::int32_t column) const;

    void writeTriangle(std::int32_t row, std::int32_t column, const std::array<Vertex, 3>& v,
                       std::int32_t id);
    void writeQuad(std::int32_t row, std::int32_t column, const std::array<Vertex, 4>& v,
                   std::int32_t id);
    void writeQuadFull(std::int32_t row, std::int32_t column, const std::array<FullVertex, 4>& v,
                       std::int32_t id);

    // Projects the cells into the region (centre in region pixels, view angle in degrees),
    // clips, culls and sorts them into the output array, one row's items together.
    void buildItems(const OutputRegion& rect, float pixelAspect, const float centre[2],
                    float viewAngle, std::uint32_t flags);

    std::int32_t cellsPerRow() const { return cellsPerRow_; }
    std::int32_t verticesPerRow() const { return verticesPerRow_; }
    std::int32_t rows() const { return rows_; }
    std::int32_t flags() const { return flags_; }
    std::int32_t verticesPerCell() const { return flags_ == kQuadCells ? 4 : 3; }
    std::int32_t itemCount() const { return itemCount_; }
    // minX, minY, maxX, maxY of the built items' screen points.
    const std::array<float, 4>& bounds() const { return bounds_; }
    float alpha() const { return alpha_; }
    const Matrix4& transform() const { return transform_; }
    const std::byte* vertices() const { return vertices_.get(); }
    const std::byte* items() const { return outputArray_.get(); }
    // Items each array has room for.
    std::size_t itemRoom() const { return itemRoom_; }
    bool empty() const { return vertices_ == nullptr; }

private:
    struct FreeBlock {
        void operator()(std::byte* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<std::byte[], FreeBlock>;

    bool writerFits(std::int32_t vertices) const;
    void writeVertex(std::byte* at, const Vertex& v, const std::array<float, 4>& colour,
                     std::int32_t id) const;

    std::int32_t cellsPerRow_ = 0;
    std::int32_t verticesPerRow_ = 0;
    std::int32_t rows_ = 0;
    std::int32_t flags_ = 0;
    std::int32_t itemCount_ = 0;
    std::array<float, 4> bounds_{};
    float alpha_ = 1.0f;
    Matrix4 transform_{};
    Matrix4 savedTransform_{};
    std::size_t itemRoom_ = 0;
    Block vertices_;
    Block itemStorage_;
    Block outputArray_;
};

} // namespace me
