/*
 * Exercises MeshBuffer on the host: how shapes are sized and refused, how cells are addressed and
 * checked, and what the writers store in a vertex. Errors arrive through the current error
 * context, so a reported failure is read and cleared before the next call; one left pending would
 * blur the following check. Written vertices are read back as raw fields at byte offsets.
 */
#include "error_capture.h"
#include "gpu/passes/mesh/mesh_buffer.h"
#include "runtime/errors/error_context.h"

#include <gtest/gtest.h>
#include <limits>

namespace me {
namespace {

using test::clearPendingError;

struct Reported {
    std::uint32_t code;
    std::uint32_t module;
    std::uint32_t line; // 0: any
};

// The pending error, then a clear context for the next case.
Reported takeError() {
    const ErrorRecord& top = currentErrorContext().top();
    // Copied before the clear, since top is a reference into the context. A clear context gives
    // code 0, so a test that expects an error fails instead of matching a leftover code.
    const Reported r{top.clear ? 0 : top.code, static_cast<std::uint32_t>(top.module), top.line};
    clearPendingError();
    return r;
}

// The offset is in bytes from the vertex's start, and vertices are 40 bytes apart by the strides
// used in these tests. Colour channels are four bytes each, so kVertexColour + 12 is the fourth.
float vertexField(const MeshBuffer& mesh, std::size_t vertex, std::size_t offset) {
    return mesh::get<float>(mesh.vertices(), vertex * mesh::kVertexBytes + offset);
}

// A cell's byte offset is (row * columns + column) * vertices per cell * 40. With three columns,
// row 1 column 2 is cell 5: 5 * 4 * 40 = 800 for quads and 5 * 3 * 40 = 600 for triangles.
TEST(MeshBuffer, CellsStartAtTheirRowAndColumnByCellSize) {
    MeshBuffer quads, triangles;
    ASSERT_TRUE(quads.create(1000, 3, 2, MeshBuffer::kQuadCells));
    ASSERT_TRUE(triangles.create(1000, 3, 2, MeshBuffer::kTriangleCells));
    EXPECT_EQ(quads.cellAddress(1, 2) - quads.vertices(), 800);
    EXPECT_EQ(triangles.cellAddress(1, 2) - triangles.vertices(), 600);
    EXPECT_EQ(quads.verticesPerRow(), 12);
    EXPECT_EQ(quads.itemCount(), 3) << "creation counts one item per column";
    EXPECT_EQ(quads.alpha(), 1.0f);

    EXPECT_EQ(quads.cellAddress(2, 0), nullptr);
    EXPECT_EQ(quads.cellAddress(-1, 0), nullptr);
    EXPECT_EQ(quads.cellAddress(0, -1), nullptr);
    EXPECT_TRUE(currentErrorContext().isClear()) << "cellAddress reports nothing";
}

// For 100 quads a capacity of 799 fails and 800 passes. A quad makes room for two items and a
// triangle for one, hence 200 and 100, and 400 is enough for 100 triangles.
TEST(MeshBuffer, CreationSizesArraysAndChecksTheHoldersCapacity) {
    MeshBuffer mesh;
    EXPECT_FALSE(mesh.create(799, 10, 10, MeshBuffer::kQuadCells));
    const Reported r = takeError();
    EXPECT_EQ(r.code, 700000u);
    EXPECT_EQ(r.module, 30u);
    EXPECT_EQ(r.line, 185u);
    EXPECT_EQ(mesh.itemRoom(), 200u) << "the arrays stay when over capacity";
    ASSERT_NE(mesh.cellAddress(9, 9), nullptr);
    // The last cell is number 9 * 10 + 9 = 99 and starts at vertex 396, which leaves its four
    // vertices up to 400.
    EXPECT_EQ(mesh.cellAddress(9, 9) - mesh.vertices(), 396 * 40) << "400 vertices";

    EXPECT_TRUE(mesh.create(800, 10, 10, MeshBuffer::kQuadCells));
    EXPECT_TRUE(currentErrorContext().isClear());
    EXPECT_TRUE(mesh.create(400, 10, 10, MeshBuffer::kTriangleCells)) << "a live buffer is remade";
    EXPECT_EQ(mesh.itemRoom(), 100u);
}

TEST(MeshBuffer, RefusedShapesLeaveAnEmptyBuffer) {
    struct Case {
        std::int32_t columns, rows, flags;
        std::uint32_t code;
    };
    // Code 700003 stands for a bad flag value or a side below one, 700000 for a shape too large to
    // count. 2^29 columns of four vertices make 2^31, one more than a signed 32-bit count holds.
    // 2^14 x 2^14 quads make 2^29 items, and at 32 words each their offsets run to about 2^34.
    const Case cases[] = {
        {3, 2, 0, 700003},
        {3, 2, 3, 700003},
        {3, 2, 6, 700003},
        {0, 2, 1, 700003},
        {-4, 2, 2, 700003},
        {3, 0, 1, 700003},
        {3, -1, 2, 700003},
        {1 << 29, 1, 2, 700000},       // four vertices a cell overflow a row's count
        {1 << 14, 1 << 14, 2, 700000}, // more items than a word offset can address
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 1,
         700000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows << " flags " << c.flags);
        MeshBuffer mesh;
        // Starting from a live buffer, the checks below prove that a refusal empties it, not
        // merely that it was never filled.
        ASSERT_TRUE(mesh.create(1000, 2, 2, MeshBuffer::kQuadCells));
        // The largest possible capacity rules out the holder's limit as the reason for the
        // refusal.
        EXPECT_FALSE(
            mesh.create(std::numeric_limits<std::uint64_t>::max(), c.columns, c.rows, c.flags));
        const Reported r = takeError();
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.module, 30u);
        EXPECT_TRUE(mesh.empty());
        EXPECT_EQ(mesh.rows(), 0);
        EXPECT_EQ(mesh.cellsPerRow(), 0);
        EXPECT_EQ(mesh.cellAddress(0, 0), nullptr);
        // With no rows left, row 0 is already out of range, so the row error is the one reported.
        mesh.writeQuad(0, 0, {}, 1);
        EXPECT_EQ(takeError().code, 700001u) << "an empty buffer has no cells";
    }
    {
        MeshBuffer mesh;
        EXPECT_FALSE(mesh.create(1000, 2, 2, 0));
        EXPECT_NE(currentErrorContext().top().text.find('0'), std::string::npos)
            << "the detail names the value";
        clearPendingError();
    }
}

// When row and column are both wrong, as in (5, 9), the row's code 700001 is reported and the
// column's 700002 is not. checkCell and writeQuadFull use the same codes but report under modules
// 30 and 40, with different line numbers.
TEST(MeshBuffer, CellChecksReportRowFirstThenColumn) {
    MeshBuffer mesh;
    ASSERT_TRUE(mesh.create(1000, 3, 2, MeshBuffer::kQuadCells));
    const std::array<MeshBuffer::FullVertex, 4> full{};
    struct Case {
        bool fullWriter;
        std::int32_t row, column;
        Reported expected;
    };
    const Case cases[] = {
        {false, 2, 0, {700001, 30, 207}},  {false, 0, 3, {700002, 30, 213}},
        {false, 5, 9, {700001, 30, 207}},  {false, -1, 0, {700001, 30, 207}},
        {false, 0, -1, {700002, 30, 213}}, {true, 2, 0, {700001, 40, 352}},
        {true, 1, 3, {700002, 40, 348}},   {true, 2, 3, {700001, 40, 352}},
        {true, -3, 0, {700001, 40, 352}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fullWriter << " " << c.row << ", " << c.column);
        if (c.fullWriter)
            mesh.writeQuadFull(c.row, c.column, full, 1);
        else
            EXPECT_FALSE(mesh.checkCell(c.row, c.column));
        const Reported r = takeError();
        EXPECT_EQ(r.code, c.expected.code);
        EXPECT_EQ(r.module, c.expected.module);
        EXPECT_EQ(r.line, c.expected.line);
    }
    EXPECT_TRUE(mesh.checkCell(1, 2));
}

TEST(MeshBuffer, WritersOfAnotherCellSizeWriteNothing) {
    MeshBuffer triangles, quads;
    ASSERT_TRUE(triangles.create(1000, 2, 1, MeshBuffer::kTriangleCells));
    ASSERT_TRUE(quads.create(1000, 2, 1, MeshBuffer::kQuadCells));
    const std::array<MeshBuffer::Vertex, 4> four{
        {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}}};
    const std::array<MeshBuffer::FullVertex, 4> fourFull{};
    const std::array<MeshBuffer::Vertex, 3> three{};
    triangles.writeQuad(1, 0, four, 5); // would run past the last triangle
    EXPECT_EQ(takeError().code, 700003u);
    triangles.writeQuadFull(0, 0, fourFull, 5);
    EXPECT_EQ(takeError().code, 700003u);
    quads.writeTriangle(0, 0, three, 5);
    EXPECT_EQ(takeError().code, 700003u);
    // The ids are the witness: a refused write of id 5 must leave them at the 0 they had after
    // creation. Two triangles have six vertices, which bounds the loop.
    for (std::size_t v = 0; v < 6; ++v)
        EXPECT_EQ(mesh::get<std::int32_t>(triangles.vertices(), v * 40 + mesh::kVertexId), 0);
    EXPECT_EQ(mesh::get<std::int32_t>(quads.vertices(), mesh::kVertexId), 0);
}

TEST(MeshBuffer, VerticesGoThroughTheTransformWithDepthFlippedAndTheAlpha) {
    MeshBuffer mesh;
    ASSERT_TRUE(mesh.create(1000, 1, 1, MeshBuffer::kQuadCells));
    mesh.resetTransform();
    // Depth is stored negated, u and v as given, and a plain vertex gets colour 1 in the channels
    // checked.
    mesh.writeQuad(0, 0, {{{0, 0, 2.0f, 0.25f, 0.75f}, {}, {}, {}}}, 42);
    EXPECT_EQ(vertexField(mesh, 0, mesh::kVertexDepth), -2.0f);
    EXPECT_EQ(vertexField(mesh, 0, mesh::kVertexU), 0.25f);
    EXPECT_EQ(vertexField(mesh, 0, mesh::kVertexV), 0.75f);
    EXPECT_EQ(vertexField(mesh, 0, mesh::kVertexColour), 1.0f);
    EXPECT_EQ(vertexField(mesh, 0, mesh::kVertexColour + 12), 1.0f);
    // Vertex 3 is the quad's last, so the id is stored in it as well as in the first.
    EXPECT_EQ(mesh::get<std::int32_t>(mesh.vertices(), 3 * 40 + mesh::kVertexId), 42);

    mesh.writeQuadFull(0, 0, {{{0, 0, 0, 0, 0, 0.1f, 0.2f, 0.3f, 0.5f}, {}, {}, {}}}, 1);
    EXPECT_EQ(vertexField(mesh, 0, mesh::kVertexColour + 4), 0.2f);
    EXPECT_EQ(vertexField(mesh, 0, mesh::kVertexColour + 12), 0.5f) << "alpha 1 times f";
    // Values above 1 are held at 1. The stored fourth channel is the vertex's own value times this
    // alpha, so 0.5 at alpha 0.5 becomes 0.25.
    mesh.setAlpha(3.0f);
    EXPECT_EQ(mesh.alpha(), 1.0f);
    mesh.setAlpha(0.5f);
    mesh.writeQuadFull(0, 0, {{{0, 0, 0, 0, 0, 0, 0, 0, 0.5f}, {}, {}, {}}}, 1);
    EXPECT_EQ(vertexField(mesh, 0, mesh::kVertexColour + 12), 0.25f);

    // A quarter turn about z, a scale and a translation in the turned frame.
    mesh.resetTransform();
    // Each call acts in the frame left by the calls before it, so a point meets them in reverse:
    // (1, 0, 0.5) scales to (2, 0, 1), moves to (3, 0, 1) and turns to (0, -3, 1), whose depth is
    // stored as -1. A positive quarter turn thus takes +x to -y.
    mesh.saveTransform();
    mesh.rotate(90.0f, 0, 0, 1);
    mesh.translate(1.0f, 0.0f, 0.0f);
    mesh.scale(2.0f, 2.0f, 2.0f);
    mesh.writeQuad(0, 0, {{{1.0f, 0.0f, 0.5f, 0, 0}, {}, {}, {}}}, 1);
    EXPECT_NEAR(vertexField(mesh, 0, mesh::kVertexX), 0.0f, 1e-6f);
    EXPECT_NEAR(vertexField(mesh, 0, mesh::kVertexY), -3.0f, 1e-6f);
    EXPECT_NEAR(vertexField(mesh, 0, mesh::kVertexDepth), -1.0f, 1e-6f);
    // Brings back the identity saved above; without it the next matrix would act in the turned
    // frame.
    mesh.restoreTransform();
    // Swaps x and y, so (1, 2) becomes (2, 1). The matrix is symmetric, so this result does not
    // depend on whether it is read by rows or by columns.
    mesh.multiplyTransform({0, 1, 0, 1, 0, 0, 0, 0, 1});
    mesh.writeQuad(0, 0, {{{1.0f, 2.0f, 0.0f, 0, 0}, {}, {}, {}}}, 1);
    EXPECT_EQ(vertexField(mesh, 0, mesh::kVertexX), 2.0f);
    EXPECT_EQ(vertexField(mesh, 0, mesh::kVertexY), 1.0f);
}

TEST(MeshBuffer, ReleaseEmptiesAndCanRunTwice) {
    MeshBuffer mesh;
    ASSERT_TRUE(mesh.create(1000, 2, 2, MeshBuffer::kTriangleCells));
    mesh.release();
    EXPECT_TRUE(mesh.empty());
    EXPECT_EQ(mesh.itemCount(), 0);
    EXPECT_EQ(mesh.flags(), 0);
    // Runs on an already empty buffer, which must stay empty.
    mesh.release();
    EXPECT_TRUE(mesh.empty());
}

} // namespace
} // namespace me
