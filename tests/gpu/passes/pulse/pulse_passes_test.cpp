/*
 * Launches the three pulse passes on a recording backend and checks the parameter blocks they
 * would send, with no kernel run. One phase feeds all the calls, and the pulse derived from it is
 * worked out once and then looked for, suitably scaled, in each kind of block. Blocks are read by
 * byte offset, so these tests pin the layout that the kernels depend on: moving a field in a block
 * means changing the offsets here.
 */
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/pulse/pulse_passes.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace me {
namespace {

// The sides differ, so that a ratio of width to height can be told from its inverse.
constexpr OutputRegion kRegion{0, 0, 16, 8};

// Copies the bytes, as the block has no float objects to point at; the offset must leave room for
// four bytes.
float fieldAt(const std::vector<unsigned char>& block, std::size_t offset) {
    float value = 0;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

TEST(PulsePasses, BlocksCarryThePulseOfThePhase) {
    const ErrorScope errors(PendingError::kDrop);
    test::RecordingBackend backend;
    ShaderTable table;
    registerPassKernels(table, nullptr);
    PassContext context;
    backend.prepare(context, &table);
    TextureHandle a, b, c, out;
    for (TextureHandle* t : {&a, &b, &c, &out})
        ASSERT_TRUE(t->create(context, "t", kRegion, 1, 0, 0));

    const float phase = 0.3f;
    const float pulse = pulseOf(phase);
    // The sine is taken in double and narrowed before the last factor. The comparison allows a few
    // units in the last place.
    EXPECT_FLOAT_EQ(
        pulse, float(std::sin(double(phase) * kPulseRate * 2 - kPulsePhase) + kPulseBias) * kB);
    // The launches are checked by index further down, so the order of these four calls matters.
    pulsedWavePass(context, a, out, kRegion, phase, 3, 0.5f, 0.8f, 0.1f);
    // Repeats the first call with a count of 0, so a difference between the two blocks comes from
    // the count alone.
    pulsedWavePass(context, a, out, kRegion, phase, 0, 0.5f, 0.8f, 0.1f);
    pulsedRingBlendPass(context, a, b, out, kRegion, phase, 0.2f, 0.1f, 0.6f, 4);
    pulsedRingTintPass(context, a, b, c, out, kRegion, phase, 0.2f, 0.5f, 0.25f, 0xff336699u, 2,
                       0.4f, 0.7f, 0.6f);
    const auto& launches = backend.launches;
    ASSERT_EQ(launches.size(), 4u);
    // One row per call, in call order: the kernel's path and the exact block size in bytes.
    const std::pair<const char*, std::size_t> shapes[] = {
        {"LWip/pulse90", 56}, {"LWip/pulse90", 56}, {"LWip/pulse91", 48}, {"LWip/pulse92", 72}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(launches[i].path, shapes[i].first);
        EXPECT_EQ(launches[i].block.size(), shapes[i].second);
        EXPECT_EQ(fieldAt(launches[i].block, 0), phase) << "the phase is the header value";
        // The output is bound last whatever the number of inputs, so the back of the list is the
        // written texture.
        EXPECT_EQ(launches[i].textures.back().access, TextureBinding::kWritten);
        EXPECT_TRUE(launches[i].buffers.empty());
    }
    // One, two and three inputs, plus the output.
    EXPECT_EQ(launches[0].textures.size(), 2u);
    EXPECT_EQ(launches[2].textures.size(), 3u);
    EXPECT_EQ(launches[3].textures.size(), 4u);

    EXPECT_EQ(fieldAt(launches[0].block, 28), 3.0f);
    EXPECT_EQ(fieldAt(launches[0].block, 44), 0.5f * kPulseGain + 1);
    EXPECT_EQ(fieldAt(launches[0].block, 48), phase * kAngleSpan * 2);
    // Arguments 0.8 here and 0.6 in the other two passes scale the one shared pulse.
    EXPECT_EQ(fieldAt(launches[0].block, 52), pulse * 0.8f * kB);
    EXPECT_EQ(fieldAt(launches[1].block, 52), 0.0f) << "no waves, no pulse";
    // 16 / 8 = 2; the inverted ratio would be 0.5.
    EXPECT_EQ(fieldAt(launches[2].block, 28), 2.0f) << "W / H";
    EXPECT_EQ(fieldAt(launches[2].block, 32), pulse * 0.6f * kB);
    EXPECT_EQ(fieldAt(launches[2].block, 40), 4.0f);
    // Red, green and blue of 0x336699 (the top byte ignored), then the alpha.
    EXPECT_EQ(fieldAt(launches[3].block, 28), 0x33 / 255.0f);
    // 0x66 is 102, and 102 / 255 = 0.4. Dividing by 255 rather than 256 lets 0xff reach exactly 1.
    EXPECT_EQ(fieldAt(launches[3].block, 32), 0x66 / 255.0f);
    EXPECT_EQ(fieldAt(launches[3].block, 36), 0x99 / 255.0f);
    EXPECT_EQ(fieldAt(launches[3].block, 40), 0.7f);
    EXPECT_EQ(fieldAt(launches[3].block, 48), pulse * 0.6f * kB) << "the same pulse";
    // The two neighbouring fields take the arguments 0.5 and 0.25 by the same table entry, so a
    // swap would show.
    EXPECT_EQ(fieldAt(launches[3].block, 56), 0.5f * kTap[5]);
    EXPECT_EQ(fieldAt(launches[3].block, 60), 0.25f * kTap[5]);
}

} // namespace
} // namespace me
