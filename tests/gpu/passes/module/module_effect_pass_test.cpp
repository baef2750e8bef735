/*
 * Checks what the module effect's pass hands to the device, and how a finished result is kept for
 * later. A recording backend notes launches, so the tests read the parameter block, the bindings
 * and the uploaded values instead of pixels. The fixture prepares the context first, then creates
 * textures and a value buffer on it, and run() sends one set of settings through
 * runModuleEffectPasses. Launches pile up in the backend, and the value memory is filled with a
 * marker once per test, so loops must clear the former and may count on the latter. The last test
 * does without the fixture and follows textures as keepResultTexture exchanges them.
 */
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/module/keep_result.h"
#include "gpu/passes/module/module_effect_pass.h"
#include "recording_backend.h"
#include "recording_curve.h"
#include "runtime/errors/error_context.h"

#include <algorithm>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <span>

namespace me {
namespace {

using ::testing::Each;

// 4096 floats, which is the limit the sample count is clamped to.
constexpr std::uint64_t kValueBytes = 16384;
constexpr float kUntouched = -99.0f;

// Copies the smaller of the two sizes, so a block of the wrong length is reported by the EXPECT
// without reading past its end.
ModuleEffectBlock blockOf(const test::RecordedLaunch& launch) {
    ModuleEffectBlock block;
    EXPECT_EQ(launch.block.size(), sizeof block);
    std::memcpy(&block, launch.block.data(), std::min(sizeof block, launch.block.size()));
    return block;
}

// The effect's own entry on a recording device, with input, output and a value buffer of
// device memory that has room after its 16384 bytes to show what an upload wrote past them.
struct ModulePass : ::testing::Test {
    void SetUp() override {
        backend.prepare(context, &table);
        entry.setDescriptor(&ShaderRegistry::instance().moduleEffectShader());
        ASSERT_TRUE(input.create(context, "in", region, 1, 0, 0));
        ASSERT_TRUE(output.create(context, "out", region, 0, 2, 2));
        // The 64 extra bytes hold 16 floats that valueView() does not announce, so an upload that
        // ignores the buffer's size overwrites markers there.
        block = context.device->allocate(kValueBytes + 64, 0, kDeviceMemory);
        ASSERT_TRUE(block);
        valueMemory = {static_cast<float*>(block->address), kValueBytes / 4 + 16};
        std::fill(valueMemory.begin(), valueMemory.end(), kUntouched);
        values = valueView();
    }
    // The view goes before the block it points into. The block is still null if SetUp stopped
    // before allocating it.
    void TearDown() override {
        values.release();
        if (block)
            block->release(*block);
    }
    MemoryRef valueView() const {
        return {block->handle, kDeviceMemory, block->address, kValueBytes, 0};
    }

    ModuleEffectGuides run(const ModuleEffectSettings& settings) {
        return runModuleEffectPasses(context, entry, input, output, values, region, curve, timing,
                                     settings);
    }

    // First member, so it outlives the others and is still in place while they are destroyed.
    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    ShaderTable table;
    PassContext context;
    ShaderEntry entry;
    const OutputRegion region{0, 0, 16, 8};
    TextureHandle input, output;
    std::unique_ptr<GpuBufferHandle> block;
    std::span<float> valueMemory;
    OwnedMemoryRef values; // views the first kValueBytes of the block
    const test::RecordingCurve curve{[](float t) { return 2.0f * t - 0.3f; }};
    const FrameTiming timing{2.0f, 0.4f};
};

TEST_F(ModulePass, WritesCentreAndClampedCountAfterTheHeaderAndUploadsWhatTheBufferHolds) {
    context.probeEnabled = 1;
    context.probePixel = {3, 5};
    ModuleEffectSettings settings;
    settings.shaping = {.gain = 0.8f, .exponent = 0.0f, .multiplier = 3.0f};
    // With fromPoint set, the pair of 9, 9 must be ignored. The centre is t * 0.5 * extent + base:
    // 0.5 * 0.5 * 0.8 + 0.4 = 0.6 in x and -0.5 * 0.2 + 0.6 = 0.5 in y.
    settings.centre = {.fromPoint = true,
                       .pair = {9, 9},
                       .tx = 0.5f,
                       .ty = -1.0f,
                       .base = {0.4f, 0.6f},
                       .extent = {0.8f, 0.2f}};
    settings.window = 1.0f;
    // More than the 4096 floats the buffer holds, so both the count in the block and the upload
    // have to be cut.
    settings.sampleCount = 5000;
    run(settings);

    ASSERT_TRUE(currentErrorContext().isClear());
    ASSERT_EQ(backend.launches.size(), 1u);
    const test::RecordedLaunch& launch = backend.launches[0];
    EXPECT_EQ(launch.path, ShaderRegistry::instance().moduleEffectShader().path);
    EXPECT_EQ(launch.region.width, 16);
    EXPECT_EQ(launch.region.height, 8);
    // The wire layout, read by offset: header, f32 cx at +28, f32 cy at +32, i32 n at +36.
    ASSERT_EQ(launch.block.size(), 40u);
    // The second argument serves only to name the type to read. memcpy avoids reading a float or
    // an integer through a byte pointer that may not be aligned for it.
    const auto at = [&](std::size_t offset, auto value) {
        std::memcpy(&value, launch.block.data() + offset, sizeof value);
        return value;
    };
    EXPECT_EQ(at(4, std::int32_t{}), 16);
    EXPECT_EQ(at(8, std::int32_t{}), 8);
    EXPECT_EQ(at(12, std::int32_t{}), 1);
    EXPECT_EQ(at(20, std::int32_t{}), 3);
    EXPECT_FLOAT_EQ(at(28, float{}), 0.5f * 0.5f * 0.8f + 0.4f);
    EXPECT_FLOAT_EQ(at(32, float{}), -0.5f * 0.2f + 0.6f);
    EXPECT_EQ(at(36, std::int32_t{}), 4096);

    // h = 0 shapes every value to 1, so all 4096 uploaded samples are g and nothing lies past.
    const std::vector<float> uploaded(valueMemory.begin(), valueMemory.begin() + 4096);
    // 0.8 and not 2.4: with an exponent of 0 the multiplier of 3 leaves no trace in the result.
    EXPECT_THAT(uploaded, Each(0.8f));
    EXPECT_THAT(std::vector<float>(valueMemory.begin() + 4096, valueMemory.end()),
                Each(kUntouched));

    // Input read, output written, the value buffer bound.
    ASSERT_EQ(launch.textures.size(), 2u);
    EXPECT_EQ(launch.textures[0].access, TextureBinding::kRead);
    EXPECT_EQ(launch.textures[0].texture, input.texture().get());
    EXPECT_EQ(launch.textures[1].access, TextureBinding::kWritten);
    EXPECT_EQ(launch.textures[1].texture, output.texture().get());
    EXPECT_EQ(launch.buffers.size(), 1u);
}

TEST_F(ModulePass, UploadsTheSampleTableInOrderAndTakesTheGivenCentre) {
    ModuleEffectSettings settings;
    settings.shaping = {.mirror = true, .gain = 1.5f, .exponent = -2.0f, .multiplier = 1.0f};
    // fromPoint is left at its default here, and the pair reaches the block unchanged, hence the
    // exact comparisons below.
    settings.centre.pair = {0.2f, 0.9f};
    settings.window = 0.5f;
    settings.sampleCount = 7;
    run(settings);

    ASSERT_EQ(backend.launches.size(), 1u);
    const ModuleEffectBlock block = blockOf(backend.launches[0]);
    EXPECT_EQ(block.centreX, 0.2f);
    EXPECT_EQ(block.centreY, 0.9f);
    EXPECT_EQ(block.sampleCount, 7);
    // A separate curve with the fixture's formula, so the expected table is computed apart from
    // the one the pass sampled. The same sampleValues call on equal arguments allows comparing
    // floats exactly.
    const test::RecordingCurve same{[](float t) { return 2.0f * t - 0.3f; }};
    std::vector<float> expected = sampleValues(same, timing, settings.shaping, 0.5f, 7);
    // An eighth entry with the marker shows that the upload stops after 7 floats, or 28 bytes.
    expected.push_back(kUntouched);
    EXPECT_EQ(std::vector<float>(valueMemory.begin(), valueMemory.begin() + 8), expected);
}

TEST_F(ModulePass, WithoutSamplesNothingIsUploadedAndTheKernelStillRuns) {
    // A negative count is raised to 0 before it reaches the block, and the launch takes place in
    // both cases.
    for (const std::int32_t n : {0, -5}) {
        backend.launches.clear();
        ModuleEffectSettings settings;
        settings.sampleCount = n;
        run(settings);
        ASSERT_EQ(backend.launches.size(), 1u) << n;
        EXPECT_EQ(blockOf(backend.launches[0]).sampleCount, 0);
        EXPECT_EQ(valueMemory[0], kUntouched);
    }
}

TEST_F(ModulePass, AMissingBindingLaunchesNothingButTheGuidesAreStillGiven) {
    struct Case {
        const char* what;
        bool dropOutput;
        bool dropValues;
        std::uint32_t code;
        std::uint32_t line;
    };
    const Case cases[] = {{"no output texture", true, false, 808002, 120},
                          {"no value buffer", false, true, 808003, 128}};
    for (const Case& c : cases) {
        // Each case drops one binding, so output and values are both set up anew; otherwise the
        // second case would still lack its output and report the first case's error.
        ASSERT_TRUE(output.create(context, "out", region, 0, 2, 2));
        values = valueView();
        backend.launches.clear();
        if (c.dropOutput)
            output.releaseTexture();
        if (c.dropValues)
            values.release();
        ModuleEffectSettings settings;
        settings.sampleCount = 4;
        const ModuleEffectGuides guides = run(settings);
        EXPECT_TRUE(backend.launches.empty()) << c.what;
        EXPECT_EQ(currentErrorContext().top().code, c.code) << c.what;
        // The line is compared with a literal, so a change in the reported line fails this test
        // just as a changed code does.
        EXPECT_EQ(currentErrorContext().top().line, c.line) << c.what;
        // The guides come back although the launch was refused, so callers may use them without
        // checking for one.
        EXPECT_EQ(guides.first.position, (Vec2f{kB, kB})) << c.what;
        currentErrorContext().clear();
    }
}

TEST(KeepResultTexture, NotesTheScaleAndHandsBackThePreviousResult) {
    struct Case {
        float scale;
        Version version;
        bool enabled;
        float kept;
    };
    // A scale of 1 leaves scaling disabled and another plain value is kept as given. kShift is not
    // stored itself: the version's factor takes its place.
    const Case cases[] = {
        {1.0f, Version(5, 3, 0), false, 1.0f},
        {0.25f, Version(5, 3, 0), true, 0.25f},
        {kShift, Version(5, 3, 0), true, versionDependentFactor(Version(5, 3, 0))},
        {kShift, Version(5, 2, 9), true, versionDependentFactor(Version(5, 2, 9))},
    };
    for (const Case& c : cases) {
        ModuleEffectGpuState state;
        TextureHandle output;
        keepResultTexture(state, c.version, output, c.scale);
        EXPECT_EQ(state.scaleEnabled, c.enabled) << c.scale;
        EXPECT_EQ(state.scale, c.kept) << c.scale;
    }
    // Without this, the last two cases could pass even if the version were ignored.
    EXPECT_NE(versionDependentFactor(Version(5, 3, 0)), versionDependentFactor(Version(5, 2, 9)));

    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    ShaderTable table;
    PassContext context;
    backend.prepare(context, &table);
    ModuleEffectGpuState state;
    TextureHandle first, second;
    first.setName("first");
    ASSERT_TRUE(first.create(context, "first", {0, 0, 4, 4}, 0, 0, 0));
    ASSERT_TRUE(second.create(context, "second", {0, 0, 4, 4}, 0, 0, 0));
    // Taken before the handles change hands, so that each texture can be followed by address
    // afterwards.
    const DeviceTexture* firstTexture = first.texture().get();
    const DeviceTexture* secondTexture = second.texture().get();

    // The state holds nothing yet, so the exchange moves the texture and its name in and leaves
    // first without a texture.
    keepResultTexture(state, Version(), first, 1.0f);
    EXPECT_EQ(state.keptResult.texture().get(), firstTexture);
    EXPECT_EQ(state.keptResult.name(), "first");
    EXPECT_FALSE(first.texture());
    keepResultTexture(state, Version(), second, 1.0f);
    EXPECT_EQ(state.keptResult.texture().get(), secondTexture);
    // The second call swaps: the state takes the new texture, and the caller's handle gets the
    // previous one back for reuse.
    EXPECT_EQ(second.texture().get(), firstTexture);
    // Read while the handles are still alive, so it counts releases made by the exchanges and not
    // those of their destruction.
    EXPECT_EQ(backend.textureReleases, 0);
}

} // namespace
} // namespace me
