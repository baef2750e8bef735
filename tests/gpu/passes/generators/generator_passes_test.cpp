/*
 * Checks what the generator passes hand to the backend: a recording backend keeps each launch, and
 * the tests read its shader path, bound textures and buffers, and the bytes of its constant block.
 * Recorded sets up kernels, context and two textures; a test calls a pass, takes the newest launch
 * through last() and reads single fields with fieldAt by byte offset. Launches pile up within a
 * test, so a few checks pick earlier ones by index, which ties them to the order of the calls.
 */
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/generators/generator_passes.h"
#include "gpu/passes/generators/jitter_table.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace me {
namespace {

constexpr OutputRegion kRegion{0, 0, 16, 8};

// Copies the value out, so the offset need not be aligned; it must leave room for a whole T before
// the block's end.
template <typename T = float>
T fieldAt(const test::RecordedLaunch& launch, std::size_t offset) {
    T value{};
    std::memcpy(&value, launch.block.data() + offset, sizeof value);
    return value;
}

struct Recorded {
    Recorded() {
        // The kernels go into the table before the backend prepares the context with it, and the
        // textures are created on that prepared context, so keep this order.
        registerPassKernels(table, nullptr);
        backend.prepare(context, &table);
        EXPECT_TRUE(input.create(context, "in", kRegion, 0, 0, 0));
        EXPECT_TRUE(output.create(context, "out", kRegion, 0, 0, 0));
    }
    const test::RecordedLaunch& last() const { return backend.launches.back(); }

    // Declared first and so destroyed last: the textures go before the context, and the context
    // before the table and backend.
    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    ShaderTable table;
    PassContext context;
    TextureHandle input, output;
};

TEST(JitterTable, DrawsTheSeededSequenceAndCapsItsCount) {
    std::mt19937 reference(0xA71A55ED);
    const std::vector<float> table = jitterOffsets(kRegion, 5);
    ASSERT_EQ(table.size(), 10u);
    for (std::size_t i = 0; i < 10; i += 2) {
        // Each raw 32-bit draw is scaled to the range from -1 to 1, x before y, and then divided
        // by the region's size; a changed draw order would give other offsets.
        const float dx = float(reference()) / 4294967296.0f * 2 - 1;
        const float dy = float(reference()) / 4294967296.0f * 2 - 1;
        EXPECT_EQ(table[i], dx / 16) << i;
        EXPECT_EQ(table[i + 1], dy / 8) << i;
    }
    EXPECT_EQ(jitterOffsets(kRegion, 5), table) << "the same on every call";

    Recorded r;
    OwnedMemoryRef memory;
    EXPECT_EQ(uploadJitterTable(r.context, memory, kRegion, false, 7), 1);
    EXPECT_EQ(memory.size(), 8u);
    float entry[2] = {1, 1};
    std::memcpy(entry, memory.data(), sizeof entry);
    EXPECT_EQ(entry[0], 0.0f);
    EXPECT_EQ(entry[1], 0.0f);
    EXPECT_EQ(uploadJitterTable(r.context, memory, kRegion, true, 0), 1) << "no jitter below 1";
    EXPECT_EQ(uploadJitterTable(r.context, memory, kRegion, true, -3), 1);
    EXPECT_EQ(uploadJitterTable(r.context, memory, kRegion, true, 1 << 30), kMaxJitter);
    EXPECT_EQ(memory.size(), std::uint64_t(kMaxJitter) * 8);
}

TEST(GeneratorPasses, JitteredBlocksCarryTheirFields) {
    Recorded r;
    JitteredPattern pattern;
    pattern.centre = {0.7f, 0.4f};
    pattern.count = -5;
    pattern.flag1 = true;
    pattern.jitter = true;
    pattern.jitterCount = 3;
    linearRampPass(r.context, r.output, kRegion, 1, 0.3f, 0.0f, pattern);
    const auto& ramp = r.last();
    EXPECT_EQ(ramp.path, "LTex/generator77");
    ASSERT_EQ(ramp.block.size(), 88u);
    // The block holds the centre relative to the middle of the region: 0.7 - 0.5 = 0.2 and 0.4 -
    // 0.5 = -0.1.
    EXPECT_FLOAT_EQ(fieldAt(ramp, 28), 0.2f);
    EXPECT_FLOAT_EQ(fieldAt(ramp, 32), -0.1f);
    EXPECT_EQ(fieldAt(ramp, 60), kSizeFloor) << "size floored";
    EXPECT_EQ(fieldAt(ramp, 64), 0.0f) << "n = -5 stores 0";
    EXPECT_EQ(fieldAt<std::int32_t>(ramp, 68), 1);
    EXPECT_EQ(fieldAt<std::int32_t>(ramp, 76), 3);
    // With jitter on, the scale is that of a region grown by two pixels: (16 + 2) / 16 and (8 + 2)
    // / 8.
    EXPECT_EQ(fieldAt(ramp, 80), 18.0f / 16);
    EXPECT_EQ(fieldAt(ramp, 84), 10.0f / 8);
    ASSERT_EQ(ramp.buffers.size(), 1u);
    EXPECT_EQ(ramp.textures.size(), 1u);
    EXPECT_EQ(ramp.textures[0].access, TextureBinding::kWritten);

    pattern.count = 2;
    pattern.jitter = false;
    linearRampPass(r.context, r.output, kRegion, 1, 0.3f, 1, pattern);
    EXPECT_EQ(fieldAt(r.last(), 44), 0.0f) << "a count gives the range (0, 1)";
    EXPECT_EQ(fieldAt(r.last(), 48), 1.0f);
    EXPECT_EQ(fieldAt<std::int32_t>(r.last(), 76), 1);
    EXPECT_EQ(fieldAt(r.last(), 80), 1.0f) << "no jitter, no scale";

    starRampPass(r.context, r.output, kRegion, 1, 0, 1, pattern, 1, -2);
    const auto& star = r.last();
    ASSERT_EQ(star.block.size(), 104u);
    EXPECT_FLOAT_EQ(fieldAt(star, 72), kAngleSpan / 3) << "at least three sides";
    EXPECT_FLOAT_EQ(fieldAt(star, 76), kAngleSpan / kPad) << "shape factor below 0 is 0";
    EXPECT_EQ(fieldAt<std::int32_t>(star, 100), 1);

    // Lambdas without captures convert to plain function pointers, so five passes with different
    // parameters fit one table beside the path and block size each should record.
    const std::pair<void (*)(Recorded&, const JitteredPattern&),
                    std::pair<const char*, std::size_t>>
        shapes[] = {
            {[](Recorded& x, const JitteredPattern& p) {
                 boxRampPass(x.context, x.output, kRegion, 1, 0, 1, p);
             },
             {"LTex/generator78", 76}},
            {[](Recorded& x, const JitteredPattern& p) {
                 ellipseRampPass(x.context, x.output, kRegion, 1, 0, 1, p);
             },
             {"LTex/generator79", 76}},
            {[](Recorded& x, const JitteredPattern& p) {
                 circleRampPass(x.context, x.output, kRegion, 1, 1, p);
             },
             {"LTex/generator81", 64}},
            {[](Recorded& x, const JitteredPattern& p) {
                 conicRampPass(x.context, x.output, kRegion, 1, 90, p);
             },
             {"LTex/generator82", 60}},
            {[](Recorded& x, const JitteredPattern& p) {
                 spiralRampPass(x.context, x.output, kRegion, 1, 90, 1, p);
             },
             {"LTex/generator83", 64}},
        };
    for (const auto& [run, shape] : shapes) {
        run(r, pattern);
        EXPECT_EQ(r.last().path, shape.first);
        EXPECT_EQ(r.last().block.size(), shape.second);
        // The last four bytes of these blocks hold the number of jitter entries, 1 while jitter is
        // off; for 76 bytes that is offset 72.
        EXPECT_EQ(fieldAt<std::int32_t>(r.last(), shape.second - 4), 1) << shape.first;
    }
    // Near and far extents of boxes and ellipses: centre 0.7, 0.4 at aspect 2.
    EXPECT_FLOAT_EQ(fieldAt(r.backend.launches[3], 68), 2 * std::min(0.6f, 1.4f));
    // Indices follow the order of the calls: 0 and 1 are the linear ramps, 2 the star, 3 the box,
    // 4 the ellipse and 6 the conic.
    EXPECT_FLOAT_EQ(fieldAt(r.backend.launches[4], 68), 2 * std::max(0.6f, 1.4f));
    EXPECT_FLOAT_EQ(fieldAt(r.backend.launches[6], 32), 90 / kValueDivisor + kB);
}

TEST(GeneratorPasses, PlainBlocksAndTheirTerms) {
    // From 0 up the values fit 1 / (1 - s), with the divisor floored at s = 1 to avoid a division
    // by zero; below 0 they fit 1 + s.
    EXPECT_FLOAT_EQ(softnessTerm(0.5f), 2);
    EXPECT_FLOAT_EQ(softnessTerm(1), 1 / kSizeFloor);
    EXPECT_FLOAT_EQ(softnessTerm(-0.25f), 0.75f);
    EXPECT_EQ(stepTerm(0), 0.0f);

    Recorded r;
    const PlainPattern pattern{0.25f, 0.5f, {0.3f, 0.6f}};
    softLinePass(r.context, r.output, kRegion, 1, pattern, 0.0001f, true, 0.5f, 0.5f);
    const auto& line = r.last();
    EXPECT_EQ(line.path, "LTex/generator85");
    ASSERT_EQ(line.block.size(), 64u);
    EXPECT_EQ(fieldAt(line, 0), 0.25f) << "the caller's value";
    EXPECT_FLOAT_EQ(fieldAt(line, 28), 2.0f);
    EXPECT_FLOAT_EQ(fieldAt(line, 32), std::sin(0.5f));
    // This block keeps the centre unshifted, unlike the linear ramp's, which stores it less 0.5.
    EXPECT_EQ(fieldAt(line, 40), 0.3f) << "the centre as given";
    EXPECT_EQ(fieldAt(line, 48), kSizeFloor) << "size * kD floored";
    EXPECT_EQ(fieldAt(line, 52), 1.0f);
    EXPECT_FLOAT_EQ(fieldAt(line, 60), 2.0f);

    superellipsePresetPass(r.context, r.output, kRegion, 1, pattern, 0.5f, false, 0.8f, 0.6f);
    const auto& preset = r.last();
    ASSERT_EQ(preset.block.size(), 80u);
    EXPECT_EQ(fieldAt(preset, 64), 1.0f);
    // The caller passes no value for these three; the pass fills them from fixed constants.
    EXPECT_EQ(fieldAt(preset, 68), kPad);
    EXPECT_EQ(fieldAt(preset, 72), kPreset86);
    EXPECT_EQ(fieldAt(preset, 76), kD);

    raysPass(r.context, r.output, kRegion, 1, pattern, 1, true, 0, 0.9f, 0.1f, 6);
    const auto& rays = r.last();
    ASSERT_EQ(rays.block.size(), 76u);
    EXPECT_EQ(fieldAt<std::int32_t>(rays, 52), 1);
    EXPECT_EQ(fieldAt(rays, 56), 0.1f) << "u2 first";
    EXPECT_EQ(fieldAt(rays, 60), 0.9f);
    EXPECT_EQ(fieldAt(rays, 64), kConst88);
    EXPECT_EQ(fieldAt(rays, 68), 0.0f);
    EXPECT_EQ(fieldAt<std::int32_t>(rays, 72), 6);

    stripeWavePass(r.context, r.output, kRegion, 1, pattern, false, 3);
    EXPECT_EQ(r.last().block.size(), 56u);
    ringPass(r.context, r.output, kRegion, 1, pattern, 0.2f, false, 0.1f);
    EXPECT_EQ(r.last().block.size(), 60u);
    premultiplyPass(r.context, r.input, r.output, kRegion, true);
    EXPECT_EQ(r.last().path, "LTex/flag89");
    EXPECT_EQ(r.last().block.size(), 32u);
    EXPECT_EQ(fieldAt(r.last(), 0), 0.0f);
    EXPECT_EQ(fieldAt<std::int32_t>(r.last(), 28), 1);
    // The source is bound beside the output here, where the linear ramp binds its output alone.
    EXPECT_EQ(r.last().textures.size(), 2u);
}

} // namespace
} // namespace me
