/*
 * Runs whole renders against a fake device and recording passes, then judges them by what was
 * logged, reported and returned. RoadFixture puts a fresh device into its TestRenderer and calls
 * render. Renderer stages and device events go into the fixture's log, drawing and uploads into
 * passes.log, statuses and error reports into reports. The logs grow from render to render, so an
 * event of an earlier render still counts until its log is cleared. The RenderContext tests and
 * the set-up test work on a context directly, without a full render.
 */
#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "effects/render/frame_state.h"
#include "effects/render_constants.h"
#include "gpu/passes/core/shader_table.h"
#include "host/call_context.h"
#include "runtime/trace/trace_scope.h"
#include "test_renderer.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace me {
namespace {

using test::EventLog;
using test::FakeDevice;
using test::FakeReporting;
using test::RecordingPasses;
using test::TestRenderer;

constexpr std::uint64_t kFrameBytes = 16ull * 1920 * 1080;

// The first catalogue effect whose flagC is zero (or not).
std::uint32_t effectWithFlagC(bool zero) {
    std::size_t count = 0;
    const EffectDescriptor* all = effectCatalogue(&count);
    for (std::size_t i = 0; i < count; ++i)
        if ((all[i].flagC == 0) == zero)
            return all[i].id;
    return 0;
}

bool contains(const EventLog& log, const std::string& event) {
    return std::find(log.begin(), log.end(), event) != log.end();
}

// An absent event gives log.size(), one past the last position, so it compares as later than each
// logged event.
std::ptrdiff_t indexOf(const EventLog& log, const std::string& event) {
    return std::find(log.begin(), log.end(), event) - log.begin();
}

// The uploaded 8-bit BGRA frame (bottom row first), for looking at.
void writeUpload(const RecordingPasses& passes, const char* name) {
    const ImageDesc& d = passes.uploadedDesc;
    // Without a recorded upload of the full size in byte pixels nothing is written; the row copies
    // would read past the end of a shorter buffer.
    if (passes.uploaded.size() < d.totalBytes || d.pixelType != pixel::kByte)
        return;
    juce::Image image(juce::Image::ARGB, d.rect.width, d.rect.height, false);
    {
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        for (std::int32_t y = 0; y < d.rect.height; ++y) {
            // The picture's rows run from the top, but a bottom-up upload stores the top row last:
            // with 1080 rows, y = 0 reads row 1079.
            const std::int32_t row = d.bottomUp ? d.rect.height - 1 - y : y;
            std::memcpy(pixels.getLinePointer(y), passes.uploaded.data() + row * d.rowBytes,
                        d.contentRowBytes);
        }
    }
    const juce::File file =
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name);
    // A FileOutputStream on an existing file appends to it, so the picture of an earlier run has
    // to go first.
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(image, stream);
}

// Member order matters: renderer refers to owner, passes and log, so it is declared after them and
// destroyed before them.
struct RoadFixture : ::testing::Test {
    // effectWithFlagC looks for a zero flagC when its argument is true, so the default picks an
    // effect with a nonzero flagC and extraBuffer = true picks one with zero.
    explicit RoadFixture(bool extraBuffer = false)
        : owner(effectWithFlagC(extraBuffer)), renderer(owner, passes, log) {}

    // One render as the effect instance runs it: its errors stay inside.
    bool render(std::uint64_t memory = 1ull << 32, std::int32_t framework = kFrameworkOpenCl) {
        // The renderer gives its device away during a render, so each call needs a new one.
        auto device = std::make_shared<FakeDevice>(framework, memory, &log);
        lastDevice = device.get();
        renderer.device = std::move(device);
        const ErrorScope errors(PendingError::kDrop);
        return renderer.render(context);
    }

    CallContext context;
    FakeReporting reports;
    EventLog log;
    RecordingPasses passes;
    EffectInstance owner;
    TestRenderer renderer;
    FakeDevice* lastDevice = nullptr;
};

TEST(RenderContext, StartsNeutral) {
    const RenderContext render;
    EXPECT_TRUE(render.status.producesOutput());
    EXPECT_EQ(render.status.module, ModuleId(40));
    EXPECT_EQ(render.renderKey.kind, '?');
    EXPECT_EQ(render.renderKey.index, 0);
    EXPECT_EQ(render.alphaA, 1.0f);
    EXPECT_EQ(render.alphaB, 1.0f);
    EXPECT_EQ(render.colour.scale, 1.0f);
    EXPECT_EQ(render.frame0.kind, ImageBuffer::kInput);
    EXPECT_EQ(render.frame2.kind, ImageBuffer::kOutput);
}

// The log lives outside the inner block because the events come from destroying the context. The
// device has to be last: its blocks can only be freed while it still exists.
TEST(RenderContext, DeviceBlocksGoBeforeTheDevice) {
    EventLog log;
    {
        RenderContext render;
        render.device = std::make_shared<FakeDevice>(kFrameworkOpenCl, 1 << 20, &log);
        render.hostFrame.releases.push_back([&] { log.push_back("host handles"); });
        ASSERT_TRUE(render.allocateMemory(PassContext::kScratchBytes, render.scratch,
                                          AllocOptions().forDevice()));
        ASSERT_TRUE(render.allocateMemory(PassContext::kProbeBufferBytes, render.probeBuffer,
                                          AllocOptions().forDevice()));
        render.status.addLines("a\nb");
    }
    EXPECT_EQ(log, (EventLog{"host handles", "free 4096", "free 8192", "device"}));
}

TEST_F(RoadFixture, ASkippedRenderSucceedsWithoutFurtherStages) {
    renderer.skip = true;
    EXPECT_TRUE(render(1)); // too little memory, but nothing is checked
    EXPECT_FALSE(contains(log, "after memory check"));
    EXPECT_FALSE(contains(log, "bind"));
    EXPECT_FALSE(contains(log, "finish"));
}

TEST_F(RoadFixture, MemoryCheckCountsTwelveFrameBuffers) {
    EXPECT_TRUE(render(12 * kFrameBytes));
    EXPECT_TRUE(contains(log, "after memory check"));
    EXPECT_TRUE(contains(passes.log, "draw output"));
    EXPECT_EQ(kFrameBytes * 12, 398131200u);

    log.clear();
    renderer.resultMode = RenderContext::kCpuResult;
    EXPECT_FALSE(render(12 * kFrameBytes - 1)); // the final renderer fails a render with lines
    EXPECT_FALSE(contains(log, "after memory check"));
    EXPECT_FALSE(contains(log, "bind"));
    EXPECT_TRUE(contains(passes.log, "upload")); // the status screen
    ASSERT_EQ(reports.statuses.size(), 1u);
    EXPECT_EQ(reports.statuses[0].code, 808004u);
    EXPECT_EQ(reports.statuses[0].module, ModuleId(40));
    // 398,131,200 / 1,048,576 = 379.69, and the message gives the whole part.
    EXPECT_NE(reports.statuses[0].text.find("379"), std::string::npos);
    ASSERT_FALSE(renderer.finishes.empty());
    EXPECT_TRUE(renderer.finishes.back().hasMessages);
    writeUpload(passes, "status-screen-upload.png");
    EXPECT_EQ(reports.reports, 0);
}

// TestRenderer::finish calls a render failed only for reported errors or message lines. A bare
// code is passed on as a status while the GPU stages run as usual.
TEST_F(RoadFixture, AStatusCodeWithoutLinesStillRendersOnTheGpu) {
    renderer.onMemoryChecked = [](RenderStatus& status) {
        status.setCode(ErrorCode(808010), ModuleId(40));
    };
    EXPECT_TRUE(render());
    EXPECT_TRUE(contains(log, "bind"));
    EXPECT_TRUE(contains(passes.log, "draw output"));
    ASSERT_EQ(reports.statuses.size(), 1u);
    EXPECT_EQ(reports.statuses[0].code, 808010u);
    EXPECT_EQ(reports.deviceRenders, 1);
}

// The first two devices have 1 byte of memory, which would end a checked render before "after
// memory check" is logged. The event therefore shows that a device with a failed status, or one
// without a framework, goes past the check.
TEST_F(RoadFixture, AnUnusableDeviceIsNotChecked) {
    auto failed = std::make_shared<FakeDevice>(kFrameworkOpenCl, 1, &log);
    failed->status.init(90001);
    renderer.device = failed;
    failed.reset();
    {
        const ErrorScope errors(PendingError::kDrop);
        renderer.render(context);
    }
    EXPECT_TRUE(contains(log, "after memory check"));
    log.clear();
    render(1, kFrameworkNone);
    EXPECT_TRUE(contains(log, "after memory check"));

    // Without a device there is no GPU stage to run.
    log.clear();
    renderer.device = nullptr;
    const ErrorScope errors(PendingError::kDrop);
    renderer.render(context);
    EXPECT_TRUE(contains(log, "after memory check"));
    EXPECT_FALSE(contains(log, "bind"));
}

struct ExtraBufferFixture : RoadFixture {
    ExtraBufferFixture() : RoadFixture(true) {}
};

// A zero flagC adds a thirteenth buffer: 13 x 33,177,600 = 431,308,800 bytes, or 411 whole units
// of 1,048,576 in the message. Memory for twelve must fail here, and memory for exactly thirteen
// must pass.
TEST_F(ExtraBufferFixture, ThirteenBuffersWithOlderConventions) {
    ASSERT_TRUE(renderer.extraFrameBuffer());
    render(12 * kFrameBytes);
    ASSERT_EQ(reports.statuses.size(), 1u);
    EXPECT_NE(reports.statuses[0].text.find("411"), std::string::npos);
    log.clear();
    render(13 * kFrameBytes);
    EXPECT_TRUE(contains(log, "after memory check"));
}

// The first render reports from inside the effect stage. The second has no error of its own, yet
// runs with afterReport set, as the earlier report is remembered between renders; it succeeds and
// the report count stays at 1.
TEST_F(RoadFixture, AFailingRenderReportsOnceAndLaterFramesShowTheInformationScreen) {
    renderer.onEffect = [](RenderContext&) {
        TraceScope scope("TEff");
        currentErrorContext().report(ErrorCode(5001), kNoDetail, ModuleId(40), SourceLine(1),
                                     scope);
    };
    EXPECT_FALSE(render());
    EXPECT_EQ(reports.reports, 1);
    ASSERT_EQ(renderer.finishes.size(), 1u);
    EXPECT_TRUE(renderer.finishes[0].errorsReported);
    EXPECT_FALSE(renderer.finishes[0].afterReport);

    log.clear();
    passes.log.clear();
    renderer.onEffect = nullptr;
    renderer.resultMode = RenderContext::kCpuResult;
    EXPECT_TRUE(render());
    EXPECT_FALSE(contains(log, "bind")); // no GPU stage after a report
    EXPECT_TRUE(contains(passes.log, "upload"));
    EXPECT_EQ(passes.uploadedDesc.rect.width, 1920);
    writeUpload(passes, "information-screen-upload.png");
    EXPECT_TRUE(renderer.finishes.back().afterReport);
    EXPECT_EQ(reports.reports, 1);
}

// The second render must leave the count at 88 and not add the entries again. The slots in the
// loop have no descriptor, and releasing the programs empties the registered list while the
// renderer lives on.
TEST_F(RoadFixture, RegistersTheShaderTableOnce) {
    render();
    const ShaderTable& table = renderer.shaders();
    EXPECT_TRUE(table.registered);
    EXPECT_EQ(table.registeredEntries.size(), 88u);
    for (int empty : {40, 52, 53, 54, 57})
        EXPECT_EQ(table.entries[std::size_t(empty)].descriptor(), nullptr) << empty;
    render();
    EXPECT_EQ(renderer.shaders().registeredEntries.size(), 88u);
    renderer.releaseGpuPrograms();
    EXPECT_TRUE(renderer.shaders().registeredEntries.empty());
}

// The text is ordered by key, not by first use: o0 was rendered first, yet c1 leads.
TEST_F(RoadFixture, RenderCountsListEveryKey) {
    renderer.key = {'o', 0};
    render();
    renderer.key = {'c', 1};
    render();
    renderer.key = {'o', 0};
    render();
    EXPECT_EQ(renderer.renderCountsText(), "c1=1,o0=2");
}

// CUDA memory is freed with its context current, so the scratch block has to go before the pop,
// and the device after it.
TEST_F(RoadFixture, ACudaContextOutlivesTheDeviceBlocks) {
    passes.events = &log;
    render(1ull << 32, kFrameworkCuda);
    const auto push = indexOf(log, "push");
    const auto scratch = indexOf(log, "free 4096");
    const auto pop = indexOf(log, "pop");
    const auto device = indexOf(log, "device");
    // Once "device" is known to be in the log, the last two checks also prove that the pop and the
    // scratch block's free were logged, since an absent event would compare as later.
    ASSERT_LT(device, std::ptrdiff_t(log.size()));
    EXPECT_LT(push, indexOf(log, "bind"));
    EXPECT_LT(scratch, pop);
    EXPECT_LT(pop, device);
}

// The output is 0 wide while the frame keeps its size. The effect's renderPasses must not be
// called, but the stages around it still run and the output is drawn.
TEST_F(RoadFixture, AnOutputWithoutAreaSkipsOnlyTheEffectsPasses) {
    struct Owner final : EffectInstance {
        Owner() : EffectInstance(kModuleEffectId) {}
        void renderPasses(CallContext&, RenderContext&, FrameState&) override { ++passes; }
        int passes = 0;
    } effect;
    TestRenderer road(effect, passes, log);
    road.output = {0, 0, 0, 1080};
    road.device = std::make_shared<FakeDevice>(kFrameworkOpenCl, 1ull << 32, &log);
    {
        const ErrorScope errors(PendingError::kDrop);
        EXPECT_TRUE(road.render(context));
    }
    EXPECT_EQ(effect.passes, 0);
    EXPECT_TRUE(contains(passes.log, "create PPT"));
    EXPECT_TRUE(contains(log, "render effect"));
    EXPECT_TRUE(contains(passes.log, "draw output"));
}

TEST_F(RoadFixture, SetUpTakesColoursProbeAndInputsFromTheEffect) {
    struct Owner final : EffectInstance {
        Owner() : EffectInstance(kModuleEffectId) {}
        std::uint32_t accentColour() const override { return 0xff336699u; }
        ProbeSettings probeSettings(CallContext&) override { return {true, 0.25f, 0.5f}; }
        std::vector<ParamKey> inputKeys(CallContext&) override {
            return {ParamKey(4, "layer", 0), ParamKey(5, "other", 0)};
        }
    } effect;
    TestRenderer road(effect, passes, log);
    RenderContext render;
    const std::int64_t kept = inputMapKey(ParamKey(4, "layer", 0));
    // Put in before the set-up to show that an existing input is kept, while a key without one
    // gets a kMissingLayer entry.
    render.inputs.try_emplace(kept, ImageBuffer::kInput);
    TraceScope scope("TSet");
    road.setupRenderContext(context, scope, render);

    const juce::Colour accent(0xff336699u);
    // The accent is packed as ARGB: red is 0x33 = 51, and 51 / 255 = 0.2; blue is 0x99 = 153,
    // which gives 0.6.
    EXPECT_FLOAT_EQ(render.accentColour[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(render.accentColour[2], 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(render.accentColour[3], 1.0f);
    const juce::Colour derived(juce::Colour::fromFloatRGBA(
        render.derivedColour[0], render.derivedColour[1], render.derivedColour[2], 1.0f));
    // The derived colour keeps the accent's hue but takes a fixed saturation and brightness; the
    // tolerance leaves room for rounding to 8-bit channels.
    EXPECT_NEAR(derived.getSaturation(), render::kDerivedSaturation, 0.01f);
    EXPECT_NEAR(derived.getBrightness(), render::kDerivedBrightness, 0.01f);
    EXPECT_NEAR(derived.getHue(), accent.getHue(), 0.01f);

    EXPECT_EQ(render.probeEnabled, 1);
    // The probe position is a fraction of the 1920 x 1080 frame: 0.25 x 1920 = 480 and 0.5 x 1080
    // = 540.
    EXPECT_EQ(render.probePixel.x, 480);
    EXPECT_EQ(render.probePixel.y, 540);
    ASSERT_EQ(render.inputs.size(), 2u);
    EXPECT_EQ(render.inputs.at(kept).kind, ImageBuffer::kInput); // already there: kept
    EXPECT_EQ(render.inputs.at(inputMapKey(ParamKey(5, "other", 0))).kind,
              ImageBuffer::kMissingLayer);
    EXPECT_EQ(render.shaderTable, &road.shaders());
    EXPECT_FLOAT_EQ(render.twiceMinDownsample, 2.0f);
}

} // namespace
} // namespace me
