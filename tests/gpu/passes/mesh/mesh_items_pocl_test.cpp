/*
 * Draws a small scene with the mesh item kernels on PoCL and compares the clear-cut pixels with a
 * CPU reference. buildScene makes the items on the host; the same words are uploaded for the
 * kernels and read by cover, which interpolates an item at a pixel centre, and expectedPixel then
 * samples and blends the items in buffer order. Pixels too near a triangle edge or a texel border
 * are left out, since rounding could decide them either way. Lower bounds on the pixels checked or
 * covered keep that exclusion from emptying the tests.
 */
#include "../pass_test_util.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/mesh/mesh_buffer.h"
#include "gpu/passes/mesh/mesh_item_passes.h"
#include "pocl_pass_fixture.h"
#include "runtime/errors/error_context.h"
#include "runtime/values/vector_math.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

namespace me {
namespace {

// The sides differ, so swapped axes or a wrong row stride show up. Both are odd, which puts the
// region's middle on a pixel centre.
constexpr int kW = 37, kH = 29;
constexpr OutputRegion kRegion{0, 0, kW, kH};
using Texel = std::array<float, 4>;

// Fractions with denominators 4, 8 and 16 are exact even in low-precision floats. The fourth
// channel runs from 4/8 to 8/8, so sampling never makes an item fully transparent. With seed 1,
// texel (0, 0) is 1/8, 1/16, 0, 5/8. Seeds 1 and 6 give pictures that differ in the first two
// channels: the third ignores the seed, and the fourth repeats because 6 % 5 = 1.
std::vector<float> pattern(int seed) {
    std::vector<float> p(std::size_t(4 * kW * kH));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            float* t = &p[std::size_t(4 * (x + kW * y))];
            t[0] = float((x * 3 + seed) % 8) / 8.0f;
            t[1] = float((y * 5 + seed) % 16) / 16.0f;
            t[2] = float((x + 2 * y) % 4) / 4.0f;
            t[3] = float(4 + (x + y + seed) % 5) / 8.0f;
        }
    return p;
}

// Two rows of two quads: a front quad with depths 1 to 3, a back quad (kept), and a second row
// whose items of an earlier build are left stale under its placeholder.
void buildScene(MeshBuffer& mesh) {
    ASSERT_TRUE(
        mesh.create(std::numeric_limits<std::uint64_t>::max(), 2, 2, MeshBuffer::kQuadCells));
    mesh.resetTransform();
    // x and y are given as positions after projection and multiplied by depth, which the
    // perspective division undoes: 0.3 at depth 2 is written as 0.6. Depth is passed negative
    // because the writer flips its sign.
    const auto v = [](float x, float y, float depth, float u, float vv, float r, float g, float b,
                      float f) {
        return MeshBuffer::FullVertex{x * depth, y * depth, -depth, u, vv, r, g, b, f};
    };
    mesh.writeQuadFull(0, 0,
                       {v(-0.9f, -0.8f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.25f, 1.0f),
                        v(0.3f, -0.9f, 2.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.5f, 0.75f),
                        v(0.2f, 0.7f, 3.0f, 1.0f, 1.0f, 0.25f, 0.5f, 1.0f, 1.0f),
                        v(-0.8f, 0.6f, 1.5f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f)},
                       11);
    // These corners run the other way round from the first quad's, so this quad faces away and
    // needs kKeepBackFaces to reach the items.
    mesh.writeQuadFull(
        0, 1,
        {v(0.1f, -0.2f, 1.0f, 0.0f, 0.0f, 1, 1, 1, 1), v(0.1f, 0.8f, 1.0f, 0.0f, 1.0f, 1, 1, 1, 1),
         v(0.9f, 0.7f, 1.0f, 1.0f, 1.0f, 1, 1, 1, 1), v(0.8f, -0.3f, 1.0f, 1.0f, 0.0f, 1, 1, 1, 1)},
        12);
    const float centre[2] = {kW / 2.0f, kH / 2.0f};
    // The row's second quad lies at 9 to 10, far outside the view at either shift; its first quad
    // is in view at shift 0 and out of it at shift 50.
    const auto secondRow = [&](float shift) {
        mesh.writeQuadFull(1, 0,
                           {v(-0.5f + shift, -0.5f, 1.0f, 0, 0, 1, 0, 0, 1),
                            v(0.5f + shift, -0.5f, 1.0f, 1, 0, 1, 0, 0, 1),
                            v(0.5f + shift, 0.5f, 1.0f, 1, 1, 1, 0, 0, 1),
                            v(-0.5f + shift, 0.5f, 1.0f, 0, 1, 1, 0, 0, 1)},
                           21);
        mesh.writeQuadFull(
            1, 1,
            {v(9 + shift, 9, 1, 0, 0, 1, 0, 0, 1), v(10 + shift, 9, 1, 1, 0, 1, 0, 0, 1),
             v(10 + shift, 10, 1, 1, 1, 1, 0, 0, 1), v(9 + shift, 10, 1, 0, 1, 1, 0, 0, 1)},
            22);
    };
    // Both builds are needed: the first fills the second row's items, and the second then finds
    // nothing to draw there. A kernel that ignored the row count of 0 would draw the old words.
    secondRow(0.0f);
    mesh.buildItems(kRegion, 1.0f, centre, 90.0f, MeshBuffer::kKeepBackFaces);
    secondRow(50.0f); // off screen: the row keeps only a placeholder over stale words
    mesh.buildItems(kRegion, 1.0f, centre, 90.0f,
                    MeshBuffer::kKeepBackFaces | MeshBuffer::kSortDescending);
}

// word counts four-byte units from the item's start; an item of 128 bytes has words 0 to 31.
float f32(const std::byte* item, int word) {
    return mesh::get<float>(item, std::size_t(4 * word));
}

struct Fragment {
    Texel colour; // blue, green, red, alpha
    float u, v, depth;
    bool ambiguous; // on an edge: either answer is right
};

// Words 0 to 5 hold the corners in pixels. Each weight is the edge function of the side opposite
// its corner, so at corner a the weights wb and wc are 0 and wa equals the whole sum. Word 19
// multiplies all three, so that inside points come out positive for either winding.
std::optional<Fragment> cover(const std::byte* it, float px, float py) {
    const float ax = f32(it, 0), ay = f32(it, 1), bx = f32(it, 2), by = f32(it, 3), cx = f32(it, 4),
                cy = f32(it, 5);
    const auto edge = [&](float x0, float y0, float x1, float y1) {
        return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
    };
    const float sign = f32(it, 19);
    const float wa = sign * edge(bx, by, cx, cy), wb = sign * edge(cx, cy, ax, ay),
                wc = sign * edge(ax, ay, bx, by);
    const float area = wa + wb + wc;
    // The tolerance grows with the triangle, as the weights do, and does not fall below 1e-3. It
    // is measured from the whole line through an edge, so pixels on the line's extension beyond
    // the triangle count as ambiguous too.
    const float eps = 1e-3f * std::max(area, 1.0f);
    const bool ambiguous = std::fabs(wa) < eps || std::fabs(wb) < eps || std::fabs(wc) < eps;
    // An ambiguous point is returned even when it lies just outside, so that the caller can drop
    // the pixel. Its other fields must not be used then, as area may be zero in the divisions
    // below.
    if ((wa < 0 || wb < 0 || wc < 0 || area <= 0) && !ambiguous)
        return std::nullopt;
    const float w[3] = {wa / area, wb / area, wc / area};
    const auto mixOf = [&](int a, int b, int c) {
        return w[0] * f32(it, a) + w[1] * f32(it, b) + w[2] * f32(it, c);
    };
    // Words 6 to 8 are reciprocal depths, and the other attributes are stored already divided by
    // depth, so each is mixed linearly and then multiplied by z. Halfway between depths 1 and 3
    // the mix is (1 + 1/3) / 2 = 2/3, which gives z = 1.5 rather than 2.
    const float z = 1.0f / mixOf(6, 7, 8);
    Fragment f{};
    f.u = mixOf(9, 11, 13) * z;
    f.v = mixOf(10, 12, 14) * z;
    f.depth = z;
    f.ambiguous = ambiguous;
    // Items hold red first and the result blue first, so channels 0 and 2 change places while 1
    // and 3 stay.
    const int order[4] = {2, 1, 0, 3};
    for (int ch = 0; ch < 4; ++ch)
        f.colour[std::size_t(ch)] = mixOf(20 + order[ch], 24 + order[ch], 28 + order[ch]) * z;
    return f;
}

// Nearest texel at normalised (u, v), clamped to the edge; nullopt on a texel boundary.
std::optional<Texel> sample(const std::vector<float>& picture, float u, float v) {
    const float fx = u * kW, fy = v * kH;
    if (std::fabs(fx - std::round(fx)) < 1e-3f || std::fabs(fy - std::round(fy)) < 1e-3f)
        return std::nullopt;
    // The offsets p3 and p4 can take u or v outside 0 to 1: u = -0.05 gives fx = -1.85, whose
    // floor -2 is clamped to column 0.
    const int x = std::clamp(int(std::floor(fx)), 0, kW - 1),
              y = std::clamp(int(std::floor(fy)), 0, kH - 1);
    const float* t = &picture[std::size_t(4 * (x + kW * y))];
    return Texel{t[0], t[1], t[2], t[3]};
}

struct Params {
    std::int32_t itemCount, p1;
    float p2, p3, p4, p5;
};

// What an item's colour is made of: the vertex colour alone, or that colour multiplied by the
// first picture or by a mix of both.
enum class Ink { kVertex, kFirst, kMixed };
// What the pixel holds before the first item: zeros, or the texel at the same position in one of
// the pictures.
enum class Background { kClear, kSecond, kFirst };

// The pixel as docs/kernels.md says the kernel draws it; nullopt where an edge or a texel
// boundary makes it ambiguous.
std::optional<Texel> expectedPixel(const MeshBuffer& mesh, const Params& k, Ink ink, Background bg,
                                   const std::vector<float>& first,
                                   const std::vector<float>& second, int x, int y) {
    const std::size_t i = std::size_t(4 * (x + kW * y));
    Texel out{};
    if (bg == Background::kSecond)
        out = {second[i], second[i + 1], second[i + 2], second[i + 3]};
    if (bg == Background::kFirst)
        out = {first[i], first[i + 1], first[i + 2], first[i + 3]};
    for (std::int32_t n = 0; n < k.itemCount; ++n) {
        const std::byte* it = mesh.items() + mesh::kItemBytes * std::size_t(n);
        // A placeholder's other words may be left from an earlier build, so it has to be skipped
        // before cover reads them.
        if (mesh::get<std::int32_t>(it, mesh::kItemRowCount) == 0)
            continue;
        const auto f = cover(it, x + 0.5f, y + 0.5f);
        if (!f)
            continue;
        // One doubtful item spoils the whole pixel, since later items are blended over its result.
        if (f->ambiguous)
            return std::nullopt;
        const float u = f->u + k.p3;
        // Bit 0 of p1 mirrors v before p4 is added; in the other order the offset would act in the
        // opposite direction.
        const float v = ((k.p1 & 1) ? 1.0f - f->v : f->v) + k.p4;
        Texel c = f->colour;
        if (ink != Ink::kVertex) {
            const auto a = sample(first, u, v);
            // Sampled for kFirst as well, which drops no extra pixels: both lookups share u and v,
            // so they meet a texel border together.
            const auto b = sample(second, u, v);
            if (!a || !b)
                return std::nullopt;
            // With p5 = 0.25 the mix is three quarters of the first picture and one quarter of the
            // second.
            for (std::size_t ch = 0; ch < 4; ++ch)
                c[ch] *= ink == Ink::kFirst ? (*a)[ch] : (*a)[ch] + ((*b)[ch] - (*a)[ch]) * k.p5;
        }
        // The clamp comes before the blend, so 1 - alpha stays between 0 and 1. Each item is laid
        // over the result so far, which makes the buffer's order part of the expected colour.
        // Alpha 0.5 over zeros gives half the colour and a fourth channel of 0.5.
        const float alpha = std::clamp(c[3] * f32(it, 15) * k.p2, 0.0f, 1.0f);
        for (std::size_t ch = 0; ch < 3; ++ch)
            out[ch] = c[ch] * alpha + out[ch] * (1.0f - alpha);
        out[3] = alpha + out[3] * (1.0f - alpha);
    }
    return out;
}

TEST(MeshItemKernels, EveryKernelMatchesTheReferenceAtBothPixelTypes) {
    MeshBuffer mesh;
    buildScene(mesh);
    ASSERT_EQ(mesh.itemCount(), 5) << "four triangles and a placeholder";
    const std::vector<float> first = pattern(1), second = pattern(6);
    // No parameter has its neutral value, which is 1 for p2 and 0 for the others, so a kernel that
    // drops one it should use draws a different picture.
    const Params k{mesh.itemCount(), 1, 0.9f, 0.05f, -0.1f, 0.25f};
    struct Kernel {
        int entry;
        Ink ink;
        Background background;
    };
    // Entry 62 has its own test below, because it writes surface data rather than blended colour.
    const Kernel kernels[] = {
        {58, Ink::kFirst, Background::kSecond}, {59, Ink::kMixed, Background::kClear},
        {60, Ink::kFirst, Background::kFirst},  {61, Ink::kVertex, Background::kClear},
        {63, Ink::kMixed, Background::kSecond}, {64, Ink::kFirst, Background::kClear}};
    for (const std::int32_t pixelType : {0, 1}) {
        ME_REQUIRE_POCL_CONTEXT(context, pixelType);
        OwnedMemoryRef items;
        ASSERT_TRUE(context.allocateMemory(std::uint64_t(mesh.itemCount()) * 128, items,
                                           AllocOptions().forDevice()));
        uploadItems(context, mesh, items);
        TextureHandle a, b, out;
        ASSERT_TRUE(a.create(context, "a", kRegion, 0, 0, 0));
        ASSERT_TRUE(b.create(context, "b", kRegion, 0, 0, 0));
        // Shared by all the kernels and not cleared between them, so a kernel has to write its
        // background too; a pixel it skipped would keep the previous kernel's colour.
        ASSERT_TRUE(out.create(context, "out", kRegion, 0, 0, 0));
        ASSERT_TRUE(test::fillTexels(context, a, first));
        ASSERT_TRUE(test::fillTexels(context, b, second));
        for (const Kernel& kernel : kernels) {
            SCOPED_TRACE(testing::Message()
                         << "pixel type " << pixelType << ", entry " << kernel.entry);
            // Entry 61 takes no source textures and 64 takes the first alone; the default branch
            // stands for 64.
            switch (kernel.entry) {
            case 58:
                meshItemPass58(context, a, b, out, items, kRegion, k.itemCount, k.p1, k.p2, k.p3,
                               k.p4, k.p5);
                break;
            case 59:
                meshItemPass59(context, a, b, out, items, kRegion, k.itemCount, k.p1, k.p2, k.p3,
                               k.p4, k.p5);
                break;
            case 60:
                meshItemPass60(context, a, b, out, items, kRegion, k.itemCount, k.p1, k.p2, k.p3,
                               k.p4, k.p5);
                break;
            case 61:
                meshItemPass61(context, out, items, kRegion, k.itemCount, k.p1, k.p2, k.p3, k.p4,
                               k.p5);
                break;
            case 63:
                meshItemPass63(context, a, b, out, items, kRegion, k.itemCount, k.p1, k.p2, k.p3,
                               k.p4, k.p5);
                break;
            default:
                meshItemPass64(context, a, out, items, kRegion, k.itemCount, k.p1, k.p2, k.p3, k.p4,
                               k.p5);
                break;
            }
            ASSERT_TRUE(currentErrorContext().isClear());
            const std::vector<float> drawn = test::readTexels(context, out);
            int checked = 0, covered = 0, wrong = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const auto want =
                        expectedPixel(mesh, k, kernel.ink, kernel.background, first, second, x, y);
                    if (!want)
                        continue;
                    ++checked;
                    const float* got = &drawn[std::size_t(4 * (x + kW * y))];
                    bool differs = false;
                    // The tolerance is absolute, 2e-3, for values up to 1 and relative above that,
                    // so values near zero are not held to a vanishing error.
                    for (std::size_t ch = 0; ch < 4; ++ch)
                        differs |= std::fabs(got[ch] - (*want)[ch]) >
                                   2e-3f * std::max(1.0f, std::fabs((*want)[ch]));
                    // Counted over a clear background alone: the pictures' own fourth channel is
                    // above 0 everywhere and would count each pixel.
                    covered += kernel.background == Background::kClear && (*want)[3] > 0.0f;
                    // Each mismatch adds to wrong, but the first three are the ones printed, and
                    // one is enough to fail the test.
                    if (differs && ++wrong <= 3)
                        ADD_FAILURE()
                            << "pixel " << x << ", " << y << ": " << got[0] << " " << got[1] << " "
                            << got[2] << " " << got[3] << " for " << (*want)[0] << " " << (*want)[1]
                            << " " << (*want)[2] << " " << (*want)[3];
                }
            // Of 1073 pixels at least 805 must be checked and, over a clear background, at least
            // 215 covered. A scene that misses the screen or a tolerance that excludes too much
            // therefore fails.
            EXPECT_GT(checked, kW * kH * 3 / 4);
            if (kernel.background == Background::kClear) {
                EXPECT_GT(covered, kW * kH / 5);
            }
        }
    }
}

TEST(MeshItemKernels, SurfaceDataKernelWritesTheLastCoveringItemAndSkipsPlaceholders) {
    MeshBuffer mesh;
    buildScene(mesh);
    ME_REQUIRE_POCL_CONTEXT(context);
    OwnedMemoryRef items;
    ASSERT_TRUE(context.allocateMemory(std::uint64_t(mesh.itemCount()) * 128, items,
                                       AllocOptions().forDevice()));
    uploadItems(context, mesh, items);
    TextureHandle out;
    // Four columns and three rows larger than the region drawn, so a write beyond the region would
    // replace the -5 filled in below.
    ASSERT_TRUE(out.create(context, "out", {0, 0, kW + 4, kH + 3}, 0, 0, 0));
    const std::vector<float> sentinel(std::size_t(4 * (kW + 4) * (kH + 3)), -5.0f);
    ASSERT_TRUE(test::fillTexture(out, sentinel));
    // Only the first two items: the rest of the buffer is not read.
    meshItemPass62(context, out, items, kRegion, 2, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(currentErrorContext().isClear());
    const std::vector<float> drawn = test::readTextureFloats(context, out);
    int covered = 0;
    for (int y = 0; y < kH + 3; ++y)
        for (int x = 0; x < kW + 4; ++x) {
            // The row stride is that of the larger texture, kW + 4, not of the region.
            const float* got = &drawn[std::size_t(4 * (x + (kW + 4) * y))];
            if (x >= kW || y >= kH) {
                EXPECT_EQ(got[0], -5.0f) << "outside the region " << x << ", " << y;
                continue;
            }
            // Zeros are what an uncovered pixel inside the region must hold. A doubtful item
            // empties the optional, and the pixel is then not compared.
            std::optional<std::array<float, 4>> want = std::array<float, 4>{};
            for (int n = 0; n < 2; ++n) {
                const std::byte* it = mesh.items() + 128 * n;
                const auto f = cover(it, x + 0.5f, y + 0.5f);
                if (f && f->ambiguous)
                    want.reset();
                // There is no blending and no depth comparison: a later covering item replaces an
                // earlier one. The id is compared as a float in the fourth channel; the ids 11 and
                // 12 are not 0, so that channel also marks a covered pixel for the count below.
                if (f && want)
                    *want = {f->u, f->v, f->depth,
                             float(mesh::get<std::int32_t>(it, mesh::kItemId))};
                if (!want)
                    break;
            }
            if (!want)
                continue;
            covered += (*want)[3] != 0.0f;
            for (std::size_t ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(got[ch], (*want)[ch], 1e-3f) << x << ", " << y << " channel " << ch;
        }
    EXPECT_GT(covered, 20);
}

// Goes through the table entry directly. The entry exists, but launching it must end in an error
// and leave the output alone.
TEST(MeshItemKernels, Entry65HasNoKernelAndFailsLoudly) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const ErrorScope errors(PendingError::kDrop);
    TextureHandle out;
    ASSERT_TRUE(out.create(context, "out", kRegion, 0, 0, 0));
    const std::vector<float> sentinel(std::size_t(4 * kW * kH), 3.0f);
    ASSERT_TRUE(test::fillTexture(out, sentinel));
    std::vector<unsigned char> storage(128);
    MemoryRef items = MemoryRef::host(storage.data(), storage.size());
    MeshItemParams params;
    // A count of zero items: the kernel lookup has to fail whether or not there is something to
    // draw.
    params.set(0, 0, 1.0f, 0.0f, 0.0f, 0.0f);
    const TextureBinding textures[] = {{TextureBinding::kWritten, &out, false}};
    const BufferBinding buffers[] = {{&items, false}};
    context.shaderTable->entry(65).execute(context, params.block.data(), params.block.size(),
                                           textures, buffers, kRegion, 0.0f);
    // OpenCL error codes are negative and the record's code is unsigned, so -46 is compared in its
    // wrapped form, 4294967250.
    EXPECT_EQ(currentErrorContext().top().code, std::uint32_t(CL_INVALID_KERNEL_NAME));
    // Cleared so that the read-back below starts without a pending error.
    currentErrorContext().clear();
    EXPECT_EQ(test::readTextureFloats(context, out), sentinel);
}

} // namespace
} // namespace me
