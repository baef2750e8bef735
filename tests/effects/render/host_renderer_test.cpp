#include "call_contexts.h"
#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "effects/render/gpu_render_passes.h"
#include "effects/render/host_renderer.h"
#include "error_capture.h"
#include "gpu/backends/devices/gpu_device.h"
#include "host/call_context.h"
#include "host/host_application.h"
#include "host/records/host_param_cache.h"
#include "host_standin.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;

// Hands out devices as a test sets them and counts the picks.
class FakeDevices final : public RenderDeviceSource {
public:
    // With no framework behind it this device cannot run GPU work, so a render that takes the GPU
    // road leaves the output as it was.
    std::shared_ptr<GpuDevice> own = std::make_shared<GpuDevice>(kFrameworkNone);
    std::shared_ptr<GpuDevice> host = std::make_shared<GpuDevice>(kFrameworkOpenCl);
    int picks = 0;
    std::shared_ptr<GpuDevice> pickDevice() override {
        ++picks;
        return own;
    }
    std::shared_ptr<GpuDevice> deviceForHost(CallContext&, const void*) override { return host; }
};

ChannelOptions testChannel() {
    ChannelOptions options = defaultChannelOptions();
    // The process id keeps the object names of two test processes running at the same time apart.
    const std::string prefix = "me-frames-test-" + std::to_string(getpid()) + "-";
    options.objectName = [prefix](char a, char b, ObjectNameScope) { return prefix + a + b; };
    return options;
}

class HostRendererTest : public ::testing::Test {
protected:
    void SetUp() override { clearPendingError(); }
    void TearDown() override {
        // The host kind is reached through a reference to state outside the fixture, so a value
        // left here would carry over into the next test.
        hostApplicationInfo().kind = kHostKindUnknown;
        clearPendingError();
    }

    // The context is given raw pointers into the host and the output image. The callers declare
    // the image before the context, so it is destroyed after it.
    std::unique_ptr<CallContext> commandRender(HostImage& output) {
        auto context = std::make_unique<CallContext>(
            abi::command::kRender, host.inputRecord().data(), host.outputRecord().data(),
            host.paramArray(), output.record().data(), nullptr);
        context->declareParamLayout(std::int32_t(host.params().size()));
        return context;
    }

    Host host;
    ByteRecord request{abi::render_request::kSize};
    EffectInstance owner{kModuleEffectId};
    FakeDevices devices;
    GpuRenderPasses passes;
    // Declared last because it is built from the members above: C++ constructs members in this
    // order and destroys them in reverse, so the renderer goes first.
    HostRenderer renderer{owner, {devices, passes, testChannel()}};
};

TEST_F(HostRendererTest, HostColourValuesMapToModes) {
    // Each pair is a host value and the mode wanted for it. A value without a mode of its own,
    // such as 17, gives 0.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 1},   {16, 3}, {18, 2},
                                                           {900, 4}, {17, 0}, {0, 0}};
    for (const auto& [value, mode] : cases)
        EXPECT_EQ(colourModeOf(value), mode) << value;
    host.time.colourValue = 900;
    auto callback = test::callbackRenderContext(host, request);
    EXPECT_EQ(HostRenderer::queryColourMode(*callback), 4);
    host.time.colourValue = 17;
    auto command = test::commandContext(host, abi::command::kRender);
    EXPECT_EQ(HostRenderer::queryColourMode(*command), 0);
    // The unmapped 17 has to fall back to 0 without raising an error.
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST_F(HostRendererTest, PreviewLevelsScaleTheCountButNeverToZero) {
    struct Case {
        std::uint32_t level;
        std::int32_t count, want;
    };
    // Level, count, wanted count. At level 2 the count halves rounding down, so 9 gives 4 and 3
    // gives 1; level 1 takes 8 to 2 and level 3 changes nothing. At level 0 a count of 3 stops at
    // 1 instead of reaching 0.
    const Case cases[] = {{0, 3, 1}, {1, 8, 2}, {2, 3, 1}, {2, 9, 4}, {3, 3, 3}};
    for (const Case& c : cases) {
        host.renderRequest.level = c.level;
        auto context = test::callbackRenderContext(host, request);
        std::int32_t count = c.count;
        HostRenderer::levelScaledCount(*context, count);
        EXPECT_EQ(count, c.want) << "level " << c.level << " count " << c.count;
    }
    auto command = test::commandContext(host, abi::command::kRender);
    std::int32_t count = 3;
    HostRenderer::levelScaledCount(*command, count);
    EXPECT_EQ(count, 3);
}

TEST_F(HostRendererTest, ASmallCommandRenderCopiesItsInputOnTheCpu) {
    // One pixel below the width of 200 that the next test expects to leave the CPU road.
    HostImage input(199, 199, abi::pixel::kBgra);
    HostImage output(199, 199, abi::pixel::kBgra);
    // Row 0 starts 0, 7, 14 and row 1 starts 1, 8, 15, so a copy that is off by a row or a byte
    // does not match.
    for (std::int32_t y = 0; y < 199; ++y)
        for (std::int32_t x = 0; x < 199 * 4; ++x)
            input.row(y)[x] = static_cast<unsigned char>(x * 7 + y);
    host.setParamInput(&input);
    host.registerImage(&output);
    auto context = commandRender(output);
    EXPECT_TRUE(renderer.render(*context));
    for (std::int32_t y : {0, 1, 100, 198})
        EXPECT_EQ(std::memcmp(output.row(y), input.row(y), 199 * 4), 0) << "row " << y;
    // The CPU copy must not ask the host to create any frames.
    EXPECT_TRUE(host.frameCreations().empty());
}

TEST_F(HostRendererTest, AWideFrameIsNotSmall) {
    HostImage input(200, 10, abi::pixel::kBgra);
    HostImage output(200, 10, abi::pixel::kBgra);
    // A CPU copy would carry this 200 into the output, so a 0 there shows that it did not run. The
    // image has only ten rows, so the width alone rules it out.
    input.row(0)[0] = 200;
    host.setParamInput(&input);
    host.registerImage(&output);
    auto context = commandRender(output);
    renderer.render(*context);
    EXPECT_EQ(output.row(0)[0], 0); // the GPU road, which this device cannot run
    clearPendingError();
}

TEST_F(HostRendererTest, AHostDeviceWithoutAFrameworkFailsAtItsLine) {
    // The 77 in the device's status is what the error record must later show as its detail.
    devices.host = std::make_shared<GpuDevice>(kFrameworkNone, PackedStatus{0, 77});
    HostFrame& frame = host.addFrame(64, 32, abi::pixel::kBgra);
    void* inputs[] = {&frame};
    void* slot = nullptr;
    void* ref = host.effectReference().data();
    // The shared data has to be stored before it can be looked up and filled in below. The inner
    // scope then gives up the lock before render is called.
    storeSharedReferenceData(ref);
    {
        const ScopedLock guard = lockSharedReferences();
        SharedReferenceData* shared = sharedReferenceData(ref);
        shared->nodeFacts = {true, 64, 32, 0};
        shared->time.result = HostTimeInfo::kQueried;
    }
    auto context = test::callbackRenderContext(host, request);
    context->setRenderArgs(request.data(), inputs, 1, &slot);
    EXPECT_TRUE(renderer.render(*context)); // skipped: nothing was bound
    releaseSharedReferenceData(ref);
    const ErrorRecord& error = currentErrorContext().top();
    EXPECT_EQ(error.code, 0u);
    EXPECT_EQ(error.detail, 77u);
    EXPECT_EQ(error.module, module::kHostBuffers);
    EXPECT_EQ(error.line, 176u);
    clearPendingError();
}

TEST_F(HostRendererTest, TheFinishDecisionFollowsTheHost) {
    RenderTiming unchanged;
    RenderTiming remapped;
    remapped.flag = 0;
    struct Case {
        std::uint32_t kind;
        const RenderTiming* timing;
        bool afterReport, errorsReported, hasMessages, failed;
    };
    // For the editor with flag 0, errorsReported decides: it fails the render alone, while a
    // report plus messages does not. In the other pairings afterReport or hasMessages is enough to
    // fail, and with neither set the render passes.
    const Case cases[] = {
        {kHostKindEncoder, &remapped, true, false, false, true},
        {kHostKindEncoder, &remapped, false, false, true, true},
        {kHostKindEncoder, &remapped, false, false, false, false},
        {kHostKindEditor, &remapped, false, true, false, true},
        {kHostKindEditor, &remapped, true, false, true, false},
        {kHostKindEditor, &unchanged, true, false, false, true},
        {kHostKindEditor, &unchanged, false, false, true, true},
        {kHostKindEditor, &unchanged, false, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HostRenderer::finishDecision(nullptr, c.kind, *c.timing, c.afterReport,
                                               c.errorsReported, c.hasMessages),
                  c.failed)
            << c.kind << c.afterReport << c.errorsReported << c.hasMessages << int(c.timing->flag);
}

} // namespace
} // namespace me
