// The module effect's whole pass stage on PoCL against the frame's C++ reference.

#include "effects/module/module_constants.h"
#include "effects/module_effect.h"
#include "effects/render/frame_state.h"
#include "gpu/backends/programs/shader_registry.h"
#include "module_frame_reference.h"
#include "module_stage_fixture.h"
#include "pocl_pass_fixture.h"
#include "runtime/errors/error_context.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace me {
namespace {

constexpr std::int32_t kW = 320, kH = 180;
// Every pass reads and writes float textures; only the order of the kernels' float sums
// differs from the reference's.
constexpr float kTolerance = 1e-5f;

// Texture row 0 is the picture's bottom row; channels blue, green, red, alpha.
void writePng(const test::FloatFrame& frame, const juce::File& file) {
    juce::Image image(juce::Image::ARGB, frame.width, frame.height, true);
    const auto byte = [](float v) {
        return juce::uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    for (std::int32_t y = 0; y < frame.height; ++y)
        for (std::int32_t x = 0; x < frame.width; ++x) {
            const float* p = &frame.rgba[(std::size_t(y) * std::size_t(frame.width) + x) * 4];
            image.setPixelAt(x, frame.height - 1 - y,
                             juce::Colour(byte(p[2]), byte(p[1]), byte(p[0]), byte(p[3])));
        }
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    juce::PNGImageFormat().writeImageToStream(image, out);
}

struct PoclStage : test::ModuleStageFixture {
    static void SetUpTestSuite() { test::shareCompiledPrograms(); }

    PoclStage() {
        ready = test::preparePoclContext(render);
        effect.ownShader().setDescriptor(&ShaderRegistry::instance().moduleEffectShader());
        prepareFrame(render, kW, kH, input.rgba);
    }

    test::FloatFrame renderFrame() {
        FrameState frame;
        auto call = renderCall();
        effect.renderPasses(*call, render, frame);
        EXPECT_TRUE(currentErrorContext().isClear()) << currentErrorContext().top().text;
        lastTransform = frame.transformAmount;
        test::FloatFrame out{kW, kH, test::readTextureFloats(render, frame.output())};
        EXPECT_EQ(out.rgba.size(), input.rgba.size());
        return out;
    }
    // What the passes take from the defaults; each case changes its own.
    test::ModuleFrameSettings defaults() {
        auto call = renderCall();
        curve = effect.selectedCurve(*call);
        test::ModuleFrameSettings s;
        s.curve = curve.get();
        s.timing = {4.0f, 0.5f};
        s.shaping = {false, false, 1.0f, 0.0f, 4.0f};
        s.addressMode = 3;
        return s;
    }
    void expectReference(const test::FloatFrame& got, const test::ModuleFrameSettings& settings,
                         const char* name) {
        writePng(got, juce::File::getCurrentWorkingDirectory().getChildFile(name));
        EXPECT_LE(worstDifference(got, test::ModuleFrameReference(input, settings).render()),
                  kTolerance)
            << name;
    }
    static float worstDifference(const test::FloatFrame& a, const test::FloatFrame& b) {
        EXPECT_EQ(a.rgba.size(), b.rgba.size());
        float worst = 0.0f;
        for (std::size_t i = 0; i < a.rgba.size() && i < b.rgba.size(); ++i)
            worst = std::max(worst, std::fabs(a.rgba[i] - b.rgba[i]));
        return worst;
    }

    const ErrorScope errors{PendingError::kDrop};
    test::FloatFrame input = test::asymmetricFrame(kW, kH);
    RenderContext render;
    bool ready = false;
    std::unique_ptr<EasingCurve> curve;
    float lastTransform = 0.0f; // the output's factor in the last frame
};

#define ME_REQUIRE_READY() ASSERT_TRUE(ready) << "no usable OpenCL device"

TEST_F(PoclStage, TheDefaultsGiveTheInputBack) {
    ME_REQUIRE_READY();
    const test::FloatFrame out = renderFrame();
    expectReference(out, defaults(), "module_frame_defaults.png");
    EXPECT_LE(worstDifference(out, input), kTolerance);
}

// Zooming in towards the target, then out from a start of 1.5 with the time mirrored and offset
// (the pyramid softens what shrinks), and out with the edges repeated.
TEST_F(PoclStage, ZoomsAsTheReferenceDoes) {
    ME_REQUIRE_READY();
    setChoice(EffectKey::kZoomMethod, 1);
    setFloat(EffectKey::kZoomTarget, 200.0f);
    test::ModuleFrameSettings in = defaults();
    in.shaping.exponent = 1.0f;
    in.shaping.multiplier = 1.0f;
    expectReference(renderFrame(), in, "module_frame_zoom_in.png");

    setChoice(EffectKey::kZoomMethod, 0);
    setFloat(EffectKey::kGrowthSpeed, 50.0f);
    setCheckbox(EffectKey::kMirrorTime, true);
    setCheckbox(EffectKey::kOffsetTime, true);
    setFloat(EffectKey::kZoomStart, 150.0f);
    test::ModuleFrameSettings mirrored = defaults();
    mirrored.shaping = {true, true, 1.5f, 0.5f, 4.0f};
    expectReference(renderFrame(), mirrored, "module_frame_mirrored.png");

    setCheckbox(EffectKey::kMirrorTime, false);
    setCheckbox(EffectKey::kOffsetTime, false);
    setFloat(EffectKey::kZoomStart, 100.0f);
    setFloat(EffectKey::kGrowthSpeed, -25.0f);
    setChoice(EffectKey::kEdgeMode, 1);
    test::ModuleFrameSettings repeated = defaults();
    repeated.shaping = {false, false, 1.0f, -0.25f, 4.0f};
    repeated.addressMode = 1;
    expectReference(renderFrame(), repeated, "module_frame_repeated.png");
}

// The soft input spreads the zoom over the margin's samples; the pre-blur softens the input.
TEST_F(PoclStage, SoftensWithTheBlurInputAndThePreBlur) {
    ME_REQUIRE_READY();
    setFloat(EffectKey::kGrowthSpeed, 50.0f);
    setCheckbox(EffectKey::kBlurInput, true);
    setFloat(EffectKey::kBlurAmount, 40.0f);
    setCheckbox(EffectKey::kEnableCheck, true);
    setFloat(EffectKey::kEnableAmount, 60.0f);
    test::ModuleFrameSettings soft = defaults();
    soft.shaping.exponent = 0.5f;
    soft.window = 0.4f;
    soft.sampleCount = module::frameMargin(0.0f, 0.4f);
    soft.preBlur = true;
    soft.preBlurAmount = 0.6f;
    expectReference(renderFrame(), soft, "module_frame_soft.png");
}

// Centred on the input's content: a box of x 64 to 224 and y 36 to 126 (from the bottom),
// measured two pixels wider on each side (centre (0.45, 0.45), extent (164 / 320, 94 / 180)),
// moved by the pans in half extents: right and down.
TEST_F(PoclStage, ZoomsAboutTheContentMovedByThePans) {
    ME_REQUIRE_READY();
    for (std::int32_t y = 0; y < kH; ++y)
        for (std::int32_t x = 0; x < kW; ++x)
            if (x < 64 || x >= 224 || y < 36 || y >= 126)
                std::fill_n(&input.rgba[(std::size_t(y) * kW + std::size_t(x)) * 4], 4, 0.0f);
    prepareFrame(render, kW, kH, input.rgba);
    setChoice(EffectKey::kZoomMethod, 1);
    setFloat(EffectKey::kZoomTarget, 300.0f);
    setCheckbox(EffectKey::kMotionBlur, true);
    setFloat(EffectKey::kHorizontalPan, 40.0f);
    setFloat(EffectKey::kVerticalPan, 20.0f);
    test::ModuleFrameSettings centred = defaults();
    centred.shaping.exponent = 2.0f;
    centred.shaping.multiplier = 1.0f;
    centred.centre = {0.45f + 0.5f * 0.4f * (164.0f / 320.0f),
                      0.45f - 0.5f * 0.2f * (94.0f / 180.0f)};
    expectReference(renderFrame(), centred, "module_frame_content.png");
}

// Dragging the start amount draws the zoom's guides: the first and last boxes joined at their
// corners, and the box at this frame's zoom.
TEST_F(PoclStage, DrawsTheGuidesWhileASliderIsDragged) {
    ME_REQUIRE_READY();
    setChoice(EffectKey::kZoomMethod, 1);
    setFloat(EffectKey::kZoomTarget, 250.0f);
    const test::FloatFrame plain = renderFrame();
    dragSlider(EffectKey::kZoomStart);
    const test::FloatFrame guided = renderFrame();
    writePng(guided,
             juce::File::getCurrentWorkingDirectory().getChildFile("module_frame_guides.png"));
    EXPECT_GT(worstDifference(plain, guided), 0.5f);
}

// Parameters saved by 5.1.2 keep that version's easing, and the output's factor of one.
TEST_F(PoclStage, AnOlderVersionZoomsWithItsOwnEasing) {
    ME_REQUIRE_READY();
    setChoice(EffectKey::kZoomMethod, 1);
    setFloat(EffectKey::kZoomTarget, 200.0f);
    setFloat(EffectKey::kSetAP1, 40.0f);
    setProgress(0.3f);
    const float current = defaults().curve->valueAt(0.3f, 0);
    setFloat(EffectKey::kVersionValue, Version(5, 1, 2).sortKey());
    ASSERT_EQ(renderCall()->paramVersion(), Version(5, 1, 2));
    test::ModuleFrameSettings older = defaults();
    older.timing.progress = 0.3f;
    older.shaping.exponent = 1.0f;
    older.shaping.multiplier = 1.0f;
    EXPECT_NE(older.curve->valueAt(0.3f, 0), current);
    expectReference(renderFrame(), older, "module_frame_version_5_1_2.png");
    EXPECT_EQ(lastTransform, 1.0f);
}

TEST_F(PoclStage, AFrameDependsOnlyOnItsOwnParameters) {
    ME_REQUIRE_READY();
    setFloat(EffectKey::kGrowthSpeed, 50.0f);
    const test::FloatFrame a = renderFrame();
    setFloat(EffectKey::kGrowthSpeed, -50.0f);
    const test::FloatFrame b = renderFrame();
    setFloat(EffectKey::kGrowthSpeed, 50.0f);
    const test::FloatFrame again = renderFrame();
    EXPECT_NE(a.rgba, b.rgba);
    EXPECT_EQ(a.rgba, again.rgba);
}

} // namespace
} // namespace me
