// The module effect's pass stage over the recording back-end: what the chain of passes is
// asked to do for a frame's parameters.

#include "effects/module/module_constants.h"
#include "effects/module_effect.h"
#include "effects/render/frame_state.h"
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/gpu_memory_registry.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/draw/draw_primitive_list.h"
#include "gpu/passes/module/module_effect_pass.h"
#include "module_stage_fixture.h"
#include "recording_backend.h"
#include "render/render_fakes.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace me {
namespace {

using test::RecordedLaunch;

// Keeps the margins the stage hands over; runs no road of its own.
class MarginRenderer final : public test::QuietRenderer {
public:
    using QuietRenderer::QuietRenderer;
    void takeFrameMargin(CallContext&, RenderContext&, std::int32_t margin) override {
        margins.push_back(margin);
    }
    std::vector<std::int32_t> margins;
};

struct RecordedStage : test::ModuleStageFixture {
    RecordedStage() {
        registerPassKernels(table, [this](ShaderTable& t) { effect.registerShaders(t); });
        backend.prepare(render, &table);
        prepareFrame(render, 32, 16);
        effect.installRenderer(std::make_unique<MarginRenderer>(effect, passes));
        // The kernel's part: the value buffer is live while the effect's own entry runs.
        backend.afterLaunch = [this](RecordedLaunch& launch) {
            if (launch.path == ownPath())
                blocksDuringLaunch = GpuMemoryRegistry::instance().blockCount();
        };
    }

    // The effect outlives the back-end: its own entry's programs go first.
    ~RecordedStage() override { table.releasePrograms(); }

    static std::string ownPath() { return ShaderRegistry::instance().moduleEffectShader().path; }
    MarginRenderer& road() { return static_cast<MarginRenderer&>(*effect.renderer()); }

    // Renders a frame and returns the effect's own launch.
    RecordedLaunch renderOnce() {
        backend.launches.clear();
        frame = std::make_unique<FrameState>();
        blocksBefore = GpuMemoryRegistry::instance().blockCount();
        auto call = renderCall();
        effect.renderPasses(*call, render, *frame);
        EXPECT_TRUE(currentErrorContext().isClear()) << currentErrorContext().top().text;
        for (const RecordedLaunch& launch : backend.launches)
            if (launch.path == ownPath())
                return launch;
        ADD_FAILURE() << "the effect's own entry did not run";
        return {};
    }
    static ModuleEffectBlock blockOf(const RecordedLaunch& launch) {
        ModuleEffectBlock block;
        EXPECT_EQ(launch.block.size(), sizeof block);
        std::memcpy(&block, launch.block.data(), std::min(sizeof block, launch.block.size()));
        return block;
    }
    static std::vector<float> samplesOf(const RecordedLaunch& launch) {
        const ModuleEffectBlock block = blockOf(launch);
        std::vector<float> values(std::size_t(std::max(block.sampleCount, 0)));
        if (launch.bufferBytes.size() == 1 &&
            launch.bufferBytes[0].size() >= values.size() * sizeof(float))
            std::memcpy(values.data(), launch.bufferBytes[0].data(), values.size() * sizeof(float));
        return values;
    }

    test::RecordingPasses passes;
    test::RecordingBackend backend;
    ShaderTable table;
    RenderContext render;
    std::unique_ptr<FrameState> frame;
    std::size_t blocksBefore = 0;
    std::size_t blocksDuringLaunch = 0;
};

// With the start and target amounts equal the zoom never moves, whatever the curve gives; a
// target twice the start doubles at the curve's end, half of it halves. The chain samples once
// without the soft input, at the frame itself, so its one value is u * H.
TEST_F(RecordedStage, TheTargetAmountZoomsByItsRatioToTheStartAtTheCurvesEnd) {
    setChoice(EffectKey::kZoomMethod, 1);
    setFloat(EffectKey::kZoomStart, 150.0f);
    struct Case {
        float target;
        float endOfFrame; // the frame's share of the length: the curve's value here
        float zoom;
    };
    for (const Case& c :
         {Case{150.0f, 0.0f, 1.0f}, Case{150.0f, 0.4f, 1.0f}, Case{150.0f, 1.0f, 1.0f},
          Case{300.0f, 1.0f, 2.0f}, Case{75.0f, 1.0f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " at " << c.endOfFrame);
        setFloat(EffectKey::kZoomTarget, c.target);
        setProgress(c.endOfFrame);
        const RecordedLaunch own = renderOnce();
        const std::vector<float> samples = samplesOf(own);
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_NEAR(samples[0], 1.5f * c.zoom, 1e-5f);
    }
}

TEST_F(RecordedStage, WithoutTheSoftInputTheRoadGetsTheMarginAndTheChainOneSampleAtTheFrame) {
    setFloat(EffectKey::kBlurAmount, 50.0f);
    setFloat(EffectKey::kGrowthSpeed, 100.0f);
    setProgress(0.5f);
    const std::int32_t margin = module::frameMargin(0.0f, 0.5f);
    ASSERT_GT(margin, module::kMarginPixels);

    const RecordedLaunch off = renderOnce();
    EXPECT_EQ(road().margins, std::vector<std::int32_t>{margin});
    EXPECT_EQ(blockOf(off).sampleCount, 1);

    // On, the chain takes the margin as its sample count, spread over the blur's window.
    setCheckbox(EffectKey::kBlurInput, true);
    const std::vector<float> spread = samplesOf(renderOnce());
    EXPECT_EQ(road().margins, (std::vector<std::int32_t>{margin, margin}));
    ASSERT_EQ(spread.size(), std::size_t(margin));
    EXPECT_LT(spread.front(), spread.back());
}

TEST_F(RecordedStage, CreatesTheScaledAndResultSlotsWithTheirSamplingAndHandsTheResultOver) {
    setChoice(EffectKey::kEdgeMode, 1); // sampling setting 1
    const RecordedLaunch own = renderOnce();
    const DeviceTexture* scaled = frame->textures[module::kScaledSlot].texture().get();
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->filter, 1);
    EXPECT_EQ(scaled->addressModeX, 1);
    EXPECT_EQ(scaled->addressModeY, 1);
    // The input's slot is let go once it is scaled; the result is the frame's output.
    EXPECT_EQ(frame->textures[module::kInputSlot].texture(), nullptr);
    EXPECT_EQ(frame->textures[module::kResultSlot].texture(), nullptr);
    const DeviceTexture* output = frame->output().texture().get();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->filter, 0);
    EXPECT_EQ(output->addressModeX, 2);
    EXPECT_EQ(output->addressModeY, 2);
    ASSERT_EQ(own.textures.size(), 2u);
    EXPECT_EQ(own.textures[0].texture, scaled);
    EXPECT_EQ(own.textures[1].texture, output);
    // The output is scaled by the factor of the call's parameter version.
    const float factor = versionDependentFactor(renderCall()->paramVersion());
    EXPECT_EQ(frame->transformFlag, factor != 1.0f ? 1 : 0);
    EXPECT_EQ(frame->transformAmount, factor);
}

TEST_F(RecordedStage, TheSampleBlockIsLiveThroughTheEffectsLaunchAndReleasedAfterIt) {
    const RecordedLaunch own = renderOnce();
    ASSERT_EQ(own.bufferBytes.size(), 1u);
    EXPECT_EQ(own.bufferBytes[0].size(), module::kSampleBlockBytes);
    EXPECT_EQ(blocksDuringLaunch, blocksBefore + 1);
    EXPECT_EQ(GpuMemoryRegistry::instance().blockCount(), blocksBefore);
}

TEST_F(RecordedStage, WhileATrackedSliderIsDraggedTheGuidesAreDrawnOverTheResult) {
    const std::string primitives = table.entry(kPrimitiveListEntry).descriptor()->path;
    const auto drawn = [&] {
        return std::count_if(backend.launches.begin(), backend.launches.end(),
                             [&](const RecordedLaunch& l) { return l.path == primitives; });
    };
    const RecordedLaunch still = renderOnce();
    EXPECT_EQ(drawn(), 0);

    dragSlider(EffectKey::kZoomStart);
    const RecordedLaunch own = renderOnce();
    ASSERT_EQ(drawn(), 1);
    const RecordedLaunch& guides = backend.launches.back();
    EXPECT_EQ(guides.path, primitives);
    ASSERT_FALSE(guides.textures.empty());
    EXPECT_EQ(guides.textures[0].texture, own.textures.at(1).texture);
    EXPECT_EQ(frame->output().texture().get(), guides.textures.back().texture);
}

// Each frame shows its own result: a second frame's output is its own texture, not the first's.
TEST_F(RecordedStage, EachFramesOutputIsItsOwnResult) {
    const RecordedLaunch first = renderOnce();
    const DeviceTexture* firstOutput = frame->output().texture().get();
    EXPECT_EQ(first.textures.at(1).texture, firstOutput);
    const RecordedLaunch second = renderOnce();
    EXPECT_EQ(second.textures.at(1).texture, frame->output().texture().get());
}

} // namespace
} // namespace me
