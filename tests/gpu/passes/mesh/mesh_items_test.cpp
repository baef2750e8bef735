/*
 * Checks how a mesh's cells become the flat list of items that buildItems lays out for a region.
 * The usual path is that prepare sizes the mesh, writeTriangle or writeQuad places cells at chosen
 * pixels through at(), buildItems projects, drops and orders them, and item() reads fields back by
 * byte offset. Items are grouped by row, and a row that emits nothing still holds one placeholder
 * whose row count is 0, so a dropped cell shows in that count and not as an empty list. A refused
 * call differs: it raises an error and leaves no items.
 */
#include "error_capture.h"
#include "gpu/passes/mesh/mesh_buffer.h"
#include "gpu/passes/mesh/mesh_constants.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace me {
namespace {

// A 100 x 100 region seen with a 90-degree view angle: a vertex at depth 1 lands at
// (50 x + 50, 50 y + 50) pixels.
constexpr OutputRegion kRect{0, 0, 100, 100};
// The middle of kRect in pixels. at() undoes the projection with the constant 50 for both centre
// and scale, so changing this point or the region's size means changing at() too.
constexpr float kCentre[2] = {50.0f, 50.0f};
constexpr float kView = 90.0f;

// Screen point of a vertex at depth d.
MeshBuffer::Vertex at(float px, float py, float depth = 1.0f, float u = 0, float v = 0) {
    // Multiplies by depth because the projection divides by it: at(40, 10, 2) gives x = -0.4, y =
    // -1.6, z = -2, and 50 * -0.4 / 2 + 50 is 40 again. z is negative because depth is measured
    // along -z.
    return {(px - 50.0f) / 50.0f * depth, (py - 50.0f) / 50.0f * depth, -depth, u, v};
}

// Reads one item in place through a raw pointer and holds no copy, so the mesh has to outlive it.
// Offsets are in bytes: the second float of a field is at +4.
struct Item {
    const std::byte* p;
    float f(std::size_t offset) const { return mesh::get<float>(p, offset); }
    std::int32_t i(std::size_t offset) const { return mesh::get<std::int32_t>(p, offset); }
};

// Items lie back to back, kItemBytes apart. The index is not checked, so tests either assert the
// count first or rely on a row having at least its placeholder.
Item item(const MeshBuffer& mesh, std::int32_t index) {
    return {mesh.items() + mesh::kItemBytes * static_cast<std::size_t>(index)};
}

// ASSERT_TRUE returns from the enclosing function, which must therefore be void. A failure here
// ends prepare but not the calling test.
void prepare(MeshBuffer& mesh, std::int32_t columns, std::int32_t rows, std::int32_t flags) {
    ASSERT_TRUE(mesh.create(std::numeric_limits<std::uint64_t>::max(), columns, rows, flags));
    mesh.resetTransform();
}

TEST(MeshItems, WindingSignsAndBackFacesByFlags) {
    // Counter-clockwise on screen (y up) faces the viewer.
    const std::array<MeshBuffer::Vertex, 3> front{at(10, 10), at(40, 10), at(10, 40)};
    // The same three corners with the last two swapped, which reverses the winding without moving
    // the triangle.
    const std::array<MeshBuffer::Vertex, 3> back{at(10, 10), at(10, 40), at(40, 10)};
    const std::array<MeshBuffer::Vertex, 4> quadFront{at(10, 10), at(40, 10), at(40, 40),
                                                      at(10, 40)};
    const std::array<MeshBuffer::Vertex, 4> quadBack{at(10, 10), at(10, 40), at(40, 40),
                                                     at(40, 10)};
    struct Case {
        const char* name;
        bool quad;
        bool faceFront;
        std::uint32_t flags;
        std::vector<float> signs; // of the emitted items, in order
    };
    // A quad becomes two items of opposite sign: 1 then -1 from the front, -1 then 1 from behind.
    // A sign therefore tells the facing only together with the item's place in the pair.
    const Case cases[] = {
        {"front triangle", false, true, 0, {1.0f}},
        {"back triangle dropped", false, false, 0, {}},
        {"back triangle kept", false, false, MeshBuffer::kKeepBackFaces, {-1.0f}},
        {"front quad", true, true, 0, {1.0f, -1.0f}},
        {"back quad dropped", true, false, 0, {}},
        {"back quad kept", true, false, MeshBuffer::kKeepBackFaces, {-1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshBuffer mesh;
        prepare(mesh, 1, 1, c.quad ? MeshBuffer::kQuadCells : MeshBuffer::kTriangleCells);
        if (c.quad)
            mesh.writeQuad(0, 0, c.faceFront ? quadFront : quadBack, 7);
        else
            mesh.writeTriangle(0, 0, c.faceFront ? front : back, 7);
        mesh.buildItems(kRect, 1.0f, kCentre, kView, c.flags);
        ASSERT_TRUE(currentErrorContext().isClear());
        if (c.signs.empty()) {
            EXPECT_EQ(mesh.itemCount(), 1) << "a placeholder";
            EXPECT_EQ(item(mesh, 0).i(mesh::kItemRowCount), 0);
            continue;
        }
        // Fatal, so that the loop below does not read past the last item when fewer came out.
        ASSERT_EQ(mesh.itemCount(), static_cast<std::int32_t>(c.signs.size()));
        for (std::size_t k = 0; k < c.signs.size(); ++k) {
            const Item it = item(mesh, static_cast<std::int32_t>(k));
            EXPECT_EQ(it.f(mesh::kItemWinding), c.signs[k]);
            EXPECT_EQ(it.i(mesh::kItemRowCount), static_cast<std::int32_t>(c.signs.size()));
            // The row end grows by 32 for each item and is the same for the whole row: both items
            // of a quad say 64, a lone triangle says 32.
            EXPECT_EQ(it.i(mesh::kItemRowEnd), 32 * static_cast<std::int32_t>(c.signs.size()));
            EXPECT_EQ(it.i(mesh::kItemId), 7);
        }
    }
}

TEST(MeshItems, ItemsCarryScreenPointsAndAttributesOverDepth) {
    MeshBuffer mesh;
    prepare(mesh, 1, 1, MeshBuffer::kTriangleCells);
    mesh.setAlpha(0.5f);
    // A and B lie at depth 2 and C at depth 4, so a value divided by the wrong vertex's depth
    // shows up between A and C.
    mesh.writeTriangle(0, 0, {at(10, 10, 2.0f, 0.5f, 0.25f), at(40, 10, 2.0f), at(10, 40, 4.0f)},
                       3);
    mesh.buildItems(kRect, 1.0f, kCentre, kView, 0);
    ASSERT_EQ(mesh.itemCount(), 1);
    const Item it = item(mesh, 0);
    EXPECT_NEAR(it.f(0), 10.0f, 1e-4f);
    EXPECT_NEAR(it.f(4), 10.0f, 1e-4f);
    // Points are x, y pairs of 8 bytes per vertex, so offset 16 is C's x and 20 its y.
    EXPECT_NEAR(it.f(16), 10.0f, 1e-4f);
    EXPECT_NEAR(it.f(20), 40.0f, 1e-4f);
    EXPECT_FLOAT_EQ(it.f(mesh::kItemInverseDepth), 0.5f);
    // One float per vertex here, so +8 is C: 1 / 4.
    EXPECT_FLOAT_EQ(it.f(mesh::kItemInverseDepth + 8), 0.25f);
    // Attributes are stored already divided by depth, 0.5 / 2 and 0.25 / 2. Such quotients vary
    // linearly across the screen, so they can be interpolated there and divided by the
    // interpolated inverse depth.
    EXPECT_FLOAT_EQ(it.f(mesh::kItemUv), 0.25f);
    EXPECT_FLOAT_EQ(it.f(mesh::kItemUv + 4), 0.125f);
    EXPECT_FLOAT_EQ(it.f(mesh::kItemAlpha), 0.5f);
    EXPECT_FLOAT_EQ(it.f(mesh::kItemColours), 0.5f) << "colour 1 of A over its depth";
    EXPECT_FLOAT_EQ(it.f(mesh::kItemColours + 12), 0.25f) << "alpha of A over its depth";
    // A vertex's colour takes four floats, 16 bytes, so C starts at +32 and its alpha is 12
    // further on: 0.5 / 4.
    EXPECT_FLOAT_EQ(it.f(mesh::kItemColours + 32 + 12), 0.125f) << "alpha of C";
    EXPECT_NEAR(mesh.bounds()[0], 10.0f, 1e-4f);
    EXPECT_NEAR(mesh.bounds()[3], 40.0f, 1e-4f);

    // The pixel aspect narrows x; an odd width is padded before halving; the rect's corner moves
    // the centre.
    MeshBuffer other;
    prepare(other, 1, 1, MeshBuffer::kTriangleCells);
    other.writeTriangle(0, 0,
                        {MeshBuffer::Vertex{0.5f, 0.0f, -1.0f, 0, 0},
                         {0.5f, 0.5f, -1.0f, 0, 0},
                         {0.0f, 0.5f, -1.0f, 0, 0}},
                        3);
    other.buildItems({10, 0, 99, 100}, 2.0f, kCentre, kView, 0);
    ASSERT_EQ(other.itemCount(), 1);
    // The expected x is 52.5: half of the padded width 100, over the aspect 2, times 0.5 is 12.5,
    // and the centre 50 less the region's x of 10 is 40. Halving 99 unpadded would give 52.375,
    // far outside the tolerance.
    EXPECT_NEAR(item(other, 0).f(0), 50.0f / 2.0f * 0.5f + 40.0f, 1e-4f);
}

TEST(MeshItems, CellsOutsideTheRegionOrBelowAPixelEmitNothing) {
    struct Case {
        const char* name;
        std::array<MeshBuffer::Vertex, 3> v;
        bool kept;
    };
    // These triangles all wind counter-clockwise, so with flags 0 none is dropped for its facing.
    // The last two cases bracket the size limit: both other vertices 0.9 pixels from vertex 0 drop
    // the cell, 1.1 pixels keep it.
    const Case cases[] = {
        {"all left", {at(-30, 10), at(-5, 10), at(-30, 40)}, false},
        {"all above", {at(10, 110), at(40, 110), at(10, 140)}, false},
        {"one vertex inside", {at(-30, 10), at(5, 10), at(-30, 40)}, true},
        {"within a pixel of vertex 0", {at(20, 20), at(20.9f, 20), at(20, 20.9f)}, false},
        {"just over a pixel", {at(20, 20), at(21.1f, 20), at(20, 21.1f)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshBuffer mesh;
        prepare(mesh, 1, 1, MeshBuffer::kTriangleCells);
        mesh.writeTriangle(0, 0, c.v, 1);
        mesh.buildItems(kRect, 1.0f, kCentre, kView, 0);
        EXPECT_EQ(item(mesh, 0).i(mesh::kItemRowCount), c.kept ? 1 : 0);
    }
}

TEST(MeshItems, RowsWithoutItemsGetPlaceholdersAndBoundsStayUnset) {
    MeshBuffer mesh;
    prepare(mesh, 2, 3, MeshBuffer::kQuadCells);
    mesh.buildItems(kRect, 1.0f, kCentre, kView, 0); // every vertex at the origin, depth 0
    ASSERT_EQ(mesh.itemCount(), 3);
    for (std::int32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(item(mesh, row).i(mesh::kItemRowCount), 0);
        // Placeholders count towards the row end although their row count is 0, giving 32, 64 and
        // 96.
        EXPECT_EQ(item(mesh, row).i(mesh::kItemRowEnd), 32 * (row + 1));
    }
    // The minima start high and the maxima low so that a first real point replaces them. Finding
    // them unchanged shows that placeholders do not enter the bounds.
    EXPECT_EQ(mesh.bounds(), (std::array<float, 4>{99999, 99999, -99999, -99999}));
}

TEST(MeshItems, RowsSortByDepthKeyStablyByFlags) {
    // Row 0: three triangles at depths 2, 1, 2 (keys 6, 3, 6); row 1: one at depth 1.
    MeshBuffer mesh;
    // Row 1 gets one triangle in its three columns. The unwritten cells emit nothing, so the list
    // holds 3 + 1 = 4 items.
    prepare(mesh, 3, 2, MeshBuffer::kTriangleCells);
    const float depths[3] = {2.0f, 1.0f, 2.0f};
    for (std::int32_t c = 0; c < 3; ++c)
        mesh.writeTriangle(
            0, c, {at(10, 10, depths[c]), at(40, 10, depths[c]), at(10, 40, depths[c])}, c);
    mesh.writeTriangle(1, 0, {at(10, 10), at(40, 10), at(10, 40)}, 9);
    struct Case {
        std::uint32_t flags;
        std::int32_t ids[3];
    };
    // Triangles 0 and 2 share the key 6 and must keep their column order both ways: descending
    // gives 0, 2, 1 and ascending 1, 0, 2. With both flags set, ascending wins.
    for (const Case c :
         {Case{0, {0, 1, 2}}, Case{MeshBuffer::kSortDescending, {0, 2, 1}},
          Case{MeshBuffer::kSortAscending, {1, 0, 2}},
          Case{MeshBuffer::kSortAscending | MeshBuffer::kSortDescending, {1, 0, 2}}}) {
        SCOPED_TRACE(c.flags);
        // The same mesh is built again for each flag set, so a build has to start from the cells:
        // neither the previous order nor the previous items may carry over.
        mesh.buildItems(kRect, 1.0f, kCentre, kView, c.flags);
        ASSERT_EQ(mesh.itemCount(), 4);
        for (std::int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(item(mesh, k).i(mesh::kItemId), c.ids[k]) << k;
            EXPECT_EQ(item(mesh, k).i(mesh::kItemRowEnd), 96);
        }
        EXPECT_EQ(item(mesh, 3).i(mesh::kItemId), 9);
        // The row end runs on over the whole list, 96 + 32, while the row count starts afresh in
        // each row.
        EXPECT_EQ(item(mesh, 3).i(mesh::kItemRowEnd), 128);
        EXPECT_EQ(item(mesh, 3).i(mesh::kItemRowCount), 1);
    }
}

TEST(MeshItems, NearClampLiftsDepthsBehindTheViewer) {
    MeshBuffer mesh;
    prepare(mesh, 1, 1, MeshBuffer::kTriangleCells);
    mesh.writeTriangle(
        0, 0, {MeshBuffer::Vertex{0, 0, 1.0f, 0, 0}, {0.5f, 0, 1.0f, 0, 0}, {0, 0.5f, 1.0f, 0, 0}},
        1); // depth -1: behind
    // The first vertex has x = y = 0 and so projects to the centre at whatever depth the clamp
    // gives, which keeps the cell inside the region.
    mesh.buildItems(kRect, 1.0f, kCentre, kView, MeshBuffer::kClampNear);
    ASSERT_EQ(item(mesh, 0).i(mesh::kItemRowCount), 1);
    EXPECT_FLOAT_EQ(item(mesh, 0).f(mesh::kItemInverseDepth), 1.0f / mesh::kNearDepth);
}

TEST(MeshItems, RefusedAspectsAndFlagsEmitNothing) {
    MeshBuffer mesh;
    prepare(mesh, 1, 1, MeshBuffer::kTriangleCells);
    mesh.writeTriangle(0, 0, {at(10, 10), at(40, 10), at(10, 40)}, 1);
    struct Case {
        float aspect;
        std::uint32_t flags;
    };
    for (const Case c :
         {Case{0.0f, 0}, Case{-1.0f, 0}, Case{std::numeric_limits<float>::quiet_NaN(), 0},
          Case{std::numeric_limits<float>::infinity(), 0}, Case{1.0f, 2}, Case{1.0f, 8},
          Case{1.0f, 64 | 1}}) {
        SCOPED_TRACE(testing::Message() << c.aspect << " " << c.flags);
        mesh.buildItems(kRect, c.aspect, kCentre, kView, c.flags);
        EXPECT_EQ(test::pendingErrorCode(), 700003u);
        EXPECT_EQ(currentErrorContext().top().module, module::kMeshBuffers);
        // Clears the error once its code and module have been read, so the next round sees the one
        // its own call raised.
        test::clearPendingError();
        // Zero and not 1: a refused call does not even leave the row's placeholder.
        EXPECT_EQ(mesh.itemCount(), 0);
    }
}

} // namespace
} // namespace me
