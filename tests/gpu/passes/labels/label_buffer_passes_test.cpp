/*
 * Checks the four passes that work on a buffer of one 32-bit label per pixel, in two ways. The
 * first test runs them on a recording device and compares paths, block fields, launch sizes and
 * texture access with worked numbers. The second runs the kernels on PoCL and compares what they
 * write with values computed on the host. Its steps share one label buffer, and each sets or
 * overwrites the words it depends on, so the steps must stay whole even though their order matters
 * little.
 */
#include "../pass_test_util.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/labels/label_passes.h"
#include "gpu/passes/mesh/mesh_constants.h"
#include "pocl_pass_fixture.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace me {
namespace {

using test::blockField;

TEST(LabelBufferPasses, BlocksRegionsAndBindings) {
    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    ShaderTable table;
    registerPassKernels(table, nullptr);
    PassContext context;
    backend.prepare(context, &table);
    const OutputRegion region{0, 0, 40, 20};
    TextureHandle a, b, out;
    for (TextureHandle* t : {&a, &b, &out})
        ASSERT_TRUE(t->create(context, "t", region, 0, 0, 0));
    std::vector<unsigned char> storage(40 * 20 * 4);
    // The reference points at the vector's bytes, so the vector must stay alive and unresized
    // while the passes use it.
    MemoryRef labels = MemoryRef::host(storage.data(), storage.size());

    labelSpanPass(context, {0, 0, 7, 3}, 12, labels);
    labelFromTexturePass(context, a, region, labels);
    labelLinePass(context, region, 1.5f, 0.02f, 9, 4, {0.25f, 0.75f}, 30.0f, 6, labels);
    labelMaskPass(context, a, b, out, region, 0.25f, 0.5f, true, labels);
    ASSERT_TRUE(currentErrorContext().isClear());
    const auto& l = backend.launches;
    ASSERT_EQ(l.size(), 4u);

    EXPECT_EQ(l[0].path, "LSOb/labelSpan");
    ASSERT_EQ(l[0].block.size(), 40u);
    // The span is launched as one row of 12 items, one per label, not over the 7 x 3 size, which
    // travels in the block instead.
    EXPECT_EQ(l[0].region.width, 12);
    EXPECT_EQ(l[0].region.height, 1);
    EXPECT_EQ(blockField<std::int32_t>(l[0].block, 28), 12);
    EXPECT_EQ(blockField<std::int32_t>(l[0].block, 32), 7);
    EXPECT_EQ(blockField<std::int32_t>(l[0].block, 36), 3);
    EXPECT_TRUE(l[0].textures.empty());

    EXPECT_EQ(l[1].path, "LSOb/labelFromTexture");
    EXPECT_EQ(l[1].block.size(), 28u);
    ASSERT_EQ(l[1].textures.size(), 1u);
    EXPECT_EQ(l[1].textures[0].access, TextureBinding::kRead);

    EXPECT_EQ(l[2].path, "LSOb/labelLine");
    ASSERT_EQ(l[2].block.size(), 68u);
    // The region's 40 / 20 times the aspect factor 1.5, so 3.
    const float A = 2.0f * 1.5f;
    const float theta = float(30.0 * kPulseRate / kAngleDivisor);
    const float s = std::sin(theta), c = std::cos(theta);
    // The largest scale at which a rectangle m * A by m, turned by theta, still fits a frame A
    // wide and 1 high. With A = 3 and 30 degrees the height decides: 1 / (0.5 * 3 + 0.866) is
    // about 0.423, against 0.968 for the width.
    const float m =
        std::min(1.0f / (std::fabs(s) * A + std::fabs(c)), A / (std::fabs(c) * A + std::fabs(s)));
    EXPECT_EQ(blockField<float>(l[2].block, 0), 0.02f);
    EXPECT_EQ(blockField<std::int32_t>(l[2].block, 28), 9);
    // The two labels are stored as floats, unlike the row limit 9 before them, which is an
    // integer.
    EXPECT_EQ(blockField<float>(l[2].block, 32), 4.0f);
    EXPECT_EQ(blockField<float>(l[2].block, 36), 6.0f);
    EXPECT_FLOAT_EQ(blockField<float>(l[2].block, 40), A);
    EXPECT_FLOAT_EQ(blockField<float>(l[2].block, 44), m * A);
    EXPECT_FLOAT_EQ(blockField<float>(l[2].block, 48), m);
    // The point is stored in pixels: 0.25 * 40 = 10 and 0.75 * 20 = 15.
    EXPECT_FLOAT_EQ(blockField<float>(l[2].block, 52), 10.0f);
    EXPECT_FLOAT_EQ(blockField<float>(l[2].block, 56), 15.0f);
    EXPECT_FLOAT_EQ(blockField<float>(l[2].block, 60), -0.5f);
    EXPECT_FLOAT_EQ(blockField<float>(l[2].block, 64), -c);

    EXPECT_EQ(l[3].path, "LSOb/labelMask");
    ASSERT_EQ(l[3].block.size(), 36u);
    EXPECT_EQ(blockField<float>(l[3].block, 0), 0.25f) << "the header keeps t";
    EXPECT_EQ(blockField<float>(l[3].block, 28), 0.5f);
    EXPECT_EQ(blockField<float>(l[3].block, 32), 0.75f) << "inverted";
    ASSERT_EQ(l[3].textures.size(), 3u);
    EXPECT_EQ(l[3].textures[2].access, TextureBinding::kWritten);
}

// ---- On PoCL ----

struct Buffer {
    Buffer(PassContext& context, std::size_t words) : context(context) {
        // A constructor cannot use a fatal assertion, so a failed allocation is recorded and the
        // test goes on.
        EXPECT_TRUE(context.allocateMemory(words * 4, memory, AllocOptions().forDevice()));
    }
    void write(const std::vector<std::uint32_t>& words) {
        // The destination comes first. The cast only satisfies the host reference's pointer type,
        // as the words are the source of this copy.
        context.copyMemory(
            memory, MemoryRef::host(const_cast<std::uint32_t*>(words.data()), words.size() * 4),
            CopyRegion());
    }
    std::vector<std::uint32_t> read(std::size_t words) {
        std::vector<std::uint32_t> out(words);
        context.copyMemory(MemoryRef::host(out.data(), words * 4), memory, CopyRegion());
        return out;
    }
    // Held by reference, so the context must outlive the buffer.
    PassContext& context;
    OwnedMemoryRef memory;
};

TEST(LabelBufferKernels, SpanFromTextureLineAndMaskMatchTheirReferences) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const int w = 23, h = 11;
    const OutputRegion region{0, 0, w, h};
    Buffer labels(context, std::size_t(w * h));
    std::vector<std::uint32_t> words(std::size_t(w * h));
    // Start values from 1000 up cannot be mistaken for the small labels the span writes, so
    // untouched words are recognisable.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = std::uint32_t(1000 + i);

    // 73: labels 2 to n become roots again, within the size's words; word 0 is 0.
    labels.write(words);
    // The size 5 x 2 allows ten words although 30 labels are asked for: words 1 to 9 become 2 to
    // 10, and word 10 keeps 1010.
    labelSpanPass(context, {0, 0, 5, 2}, 30, labels.memory);
    std::vector<std::uint32_t> got = labels.read(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(got[i], i == 0 ? 0u : i < 10 ? std::uint32_t(i + 1) : words[i]) << i;

    // 74: the words take the labels a label texture holds.
    TextureHandle source;
    ASSERT_TRUE(source.create(context, "source", region, 0, 0, 0));
    std::vector<float> texels(std::size_t(4 * w * h), 0.0f);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::uint32_t label = i % 3 == 0 ? 0 : std::uint32_t(i * 977 % 5000000);
        if (label == 0)
            continue;
        // A label is split into base-2048 digits, lowest first, and the fourth channel marks the
        // texel as labelled. Pixel 100 has label 97700, stored as 1444, 47 and 0, since 47 * 2048
        // + 1444 = 97700.
        texels[4 * i] = float(label % 2048);
        texels[4 * i + 1] = float(label / 2048 % 2048);
        texels[4 * i + 2] = float(label / (2048 * 2048));
        texels[4 * i + 3] = 1.0f;
        words[i] = label;
    }
    // These texels stayed all zero, so their words must be overwritten with 0, not left as they
    // were.
    for (std::size_t i = 0; i < words.size(); i += 3)
        words[i] = 0;
    ASSERT_TRUE(test::fillTexture(source, texels));
    labelFromTexturePass(context, source, region, labels.memory);
    EXPECT_EQ(labels.read(words.size()), words);

    // 75: the pixels of the line, ahead and behind the point.
    labels.write(std::vector<std::uint32_t>(words.size(), 1u));
    const Vec2f point{0.4f, 0.5f};
    const float halfWidth = 0.06f;
    labelLinePass(context, region, 1.0f, halfWidth, h - 2, 7, point, 60.0f, 3, labels.memory);
    got = labels.read(words.size());
    const float A = float(w) / float(h);
    const float theta = float(60.0 * kPulseRate / kAngleDivisor);
    const float s = std::sin(theta), c = std::cos(theta);
    const float m =
        std::min(1.0f / (std::fabs(s) * A + std::fabs(c)), A / (std::fabs(c) * A + std::fabs(s)));
    int marked = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The offset of the pixel's centre from the point, with the region's height as the
            // unit on both axes.
            const float vx = (x + 0.5f - w * point.x) / float(w) * A,
                        vy = (y + 0.5f - h * point.y) / float(h);
            // The offset is split along and across the line's direction (-s, -c). The sign of the
            // first part chooses label 7 or 3, the second is the distance from the line.
            const float along = vx * -s + vy * -c, across = std::fabs(vx * -c - vy * -s);
            const float reach = 0.5f * (std::fabs(s) * m * A + std::fabs(c) * m);
            std::uint32_t want = 1;
            // A pixel is marked only above row h - 2, within the half width and within reach.
            // Others must keep the 1 written beforehand.
            if (y < h - 2 && std::fabs(across - halfWidth) > 1e-5f && across <= halfWidth &&
                std::fabs(along) <= reach)
                want = along >= 0 ? 7 : 3;
            if (std::fabs(across - halfWidth) <= 1e-5f)
                continue; // on the edge: either
            EXPECT_EQ(got[std::size_t(x + w * y)], want) << x << ", " << y;
            marked += want != 1;
        }
    // Without this, a line that missed the region would pass with every word still 1.
    EXPECT_GT(marked, 10);

    // 76: labelled pixels mix the inputs, the others scale the first.
    TextureHandle a, b, out;
    ASSERT_TRUE(a.create(context, "a", region, 0, 0, 0));
    ASSERT_TRUE(b.create(context, "b", region, 0, 0, 0));
    ASSERT_TRUE(out.create(context, "out", region, 0, 0, 0));
    std::vector<float> pa(std::size_t(4 * w * h)), pb(pa.size());
    for (std::size_t i = 0; i < pa.size(); ++i) {
        // Periods 7 and 5 do not divide the four channels, so neighbouring texels and the two
        // inputs differ.
        pa[i] = float(i % 7) / 7.0f;
        pb[i] = float(i % 5) / 5.0f;
    }
    ASSERT_TRUE(test::fillTexture(a, pa));
    ASSERT_TRUE(test::fillTexture(b, pb));
    std::vector<std::uint32_t> mask(words.size());
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = i % 4 == 0 ? 0u : std::uint32_t(i);
    labels.write(mask);
    labelMaskPass(context, a, b, out, region, 0.25f, 0.5f, true, labels.memory);
    ASSERT_TRUE(currentErrorContext().isClear());
    const std::vector<float> result = test::readTextureFloats(context, out);
    for (std::size_t i = 0; i < result.size(); ++i) {
        // Labels are 0 or at least 1, so 0.25 separates them. Inverted, it also gives the mix
        // weight 1 - 0.25 = 0.75. Value 5 lies in pixel 1, labelled 1: 5/7 mixed with 0 gives
        // about 0.179. Pixel 4 has label 0 and is halved.
        const float want = mask[i / 4] > 0.25f ? pa[i] + (pb[i] - pa[i]) * 0.75f : pa[i] * 0.5f;
        EXPECT_NEAR(result[i], want, 1e-6f) << i;
    }
}

} // namespace
} // namespace me
