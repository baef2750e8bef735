#include "call_contexts.h"
#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "effects/render/host_frame_provider.h"
#include "effects/render/render_context.h"
#include "error_capture.h"
#include "gpu/backends/devices/gpu_device.h"
#include "host/call_context.h"
#include "host/records/host_param_cache.h"
#include "host_standin.h"
#include "runtime/trace/trace_scope.h"
#include "trace_inspect.h"

#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;

class HostFrameProviderTest : public ::testing::Test {
protected:
    void SetUp() override { clearPendingError(); }
    void TearDown() override {
        // Runs after every test, including the command-entry ones that stored no shared data for
        // this reference.
        releaseSharedReferenceData(host.effectReference().data());
        clearPendingError();
    }

    // A command-entry render of the host's records with its parameter layout declared.
    std::unique_ptr<CallContext> commandRender(HostImage* output) {
        // A null output is allowed and reaches the context as a null record.
        auto context = std::make_unique<CallContext>(
            abi::command::kRender, host.inputRecord().data(), host.outputRecord().data(),
            host.paramArray(), output ? output->record().data() : nullptr, nullptr);
        context->declareParamLayout(std::int32_t(host.params().size()));
        return context;
    }

    // A render callback whose reference knows its layer (64 x 32, a node of that size) and its
    // time, as a next-input call left it.
    std::unique_ptr<CallContext> callbackRender(void* const* inputs, std::uint64_t count,
                                                void** output) {
        void* ref = host.effectReference().data();
        // The data has to be stored before it can be looked up and filled in below. The inner
        // block holds the lock just for those writes and releases it before the context is built.
        storeSharedReferenceData(ref);
        {
            const ScopedLock guard = lockSharedReferences();
            SharedReferenceData* shared = sharedReferenceData(ref);
            shared->layerSize = {true, 64, 32, 1.0f};
            shared->nodeFacts = {true, 64, 32, 0};
            shared->time.result = HostTimeInfo::kQueried;
        }
        host.renderRequest.width = 64;
        host.renderRequest.height = 32;
        auto context = test::callbackRenderContext(host, request);
        // The output slot is written through when a frame is created, so the caller's variable
        // must outlive the context. Inputs may be null when the count is 0.
        context->setRenderArgs(request.data(), inputs, count, output);
        return context;
    }

    // Sets the device and fills the host frame's input from the call before fetching, as the
    // provider gets both through the render context. The trace text is copied while the stage is
    // still open, so tests can search it afterwards.
    void fetch(CallContext& context) {
        render.device = std::make_shared<GpuDevice>(kFrameworkOpenCl);
        render.hostFrame.input.fill(context, false);
        TraceScope stage("test");
        provider.fetchFrames(context, render, stage);
        stageText = test::textOf(stage.event());
    }

    Host host;
    ByteRecord request{abi::render_request::kSize};
    EffectInstance owner{kModuleEffectId}; // draws no layer parameter
    // Built from owner, so it must stay declared after it.
    HostFrameProvider provider{owner};
    RenderContext render;
    std::string stageText;
};

TEST_F(HostFrameProviderTest, ABottomUpImageBindsItsLowestRow) {
    HostImage input(5, 3, abi::pixel::kBgra);
    HostImage output(5, 3, abi::pixel::kBgra);
    host.setParamInput(&input);
    host.registerImage(&output);
    auto context = commandRender(&output);
    fetch(*context);
    ASSERT_TRUE(render.frame0.hasMemory()) << currentErrorContext().top().code;
    const ImageDesc& desc = render.frame0.geometry;
    EXPECT_EQ(desc.pixelType, 2);
    // Five pixels of four bytes. The descriptor keeps the row size positive and flags the
    // direction in bottomUp, while the trace shows the host's signed step of -20.
    EXPECT_EQ(desc.rowBytes, 20u);
    EXPECT_EQ(desc.bottomUp, 1);
    EXPECT_EQ(desc.rect, (IntRect{0, 0, 5, 3}));
    // The lowest row in memory is the picture's bottom row.
    EXPECT_EQ(render.frame0.memory.data(), static_cast<void*>(input.row(2)));
    EXPECT_EQ(render.frame0.geometry.state, ImageBuffer::kReady);
    EXPECT_TRUE(render.frame2.hasMemory());
    EXPECT_NE(stageText.find("pr_bgra"), std::string::npos) << stageText;
    EXPECT_NE(stageText.find("-20"), std::string::npos) << stageText;
    EXPECT_FALSE(render.status.isSkipped());
}

// The callback tests below use kCDa frames, but a command-entry input of that format is refused:
// an error is raised, nothing is bound, and the render is both skipped and without output.
TEST_F(HostFrameProviderTest, AnImageOfTheCallbackFormatSkipsTheRender) {
    HostImage input(5, 3, abi::pixel::kCDa);
    host.setParamInput(&input);
    auto context = commandRender(nullptr);
    fetch(*context);
    EXPECT_EQ(currentErrorContext().top().code, 71009u);
    EXPECT_EQ(currentErrorContext().top().line, 74u);
    EXPECT_FALSE(render.frame0.hasMemory());
    EXPECT_TRUE(render.status.isSkipped());
    EXPECT_FALSE(render.status.producesOutput());
}

TEST_F(HostFrameProviderTest, AFieldFrameHalvesItsRatioAndKeepsMemoryOrder) {
    HostFrame& frame = host.addFrame(64, 32, abi::pixel::kCDa);
    frame.fieldCode = 1;
    frame.num = 1;
    frame.den = 1;
    void* inputs[] = {&frame};
    HostFrame& out = host.addFrame(64, 32, abi::pixel::kCDa);
    // The slot already holds a frame, so the output buffer is bound without creating one.
    void* slot = &out;
    auto context = callbackRender(inputs, 1, &slot);
    fetch(*context);
    ASSERT_TRUE(render.frame0.hasMemory()) << currentErrorContext().top().code;
    const ImageDesc& desc = render.frame0.geometry;
    EXPECT_EQ(desc.pixelType, 1);
    EXPECT_EQ(desc.fieldMode, 1);
    // The frame came in as 1/1; its field code doubles the denominator, giving 1/2.
    EXPECT_EQ(desc.ratio.den, 2);
    EXPECT_EQ(desc.bottomUp, 0);
    // Eight bytes a pixel over 64 pixels, 512 in all.
    EXPECT_EQ(desc.rowBytes, 64u * 8);
    EXPECT_EQ(desc.rect.width, 64);
    EXPECT_EQ(render.frame0.memory.kind(), kDeviceMemory);
    EXPECT_TRUE(render.frame2.hasMemory());
}

// Having no input is not a failure: the render is skipped, but unlike the refused format above it
// leaves no error.
TEST_F(HostFrameProviderTest, ACallbackWithoutInputsBindsNothing) {
    void* slot = nullptr;
    auto context = callbackRender(nullptr, 0, &slot);
    fetch(*context);
    EXPECT_TRUE(render.status.isSkipped());
    EXPECT_FALSE(render.frame0.hasMemory());
    EXPECT_FALSE(render.frame2.hasMemory());
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST_F(HostFrameProviderTest, TheOutputFrameIsMadeOnlyWhenItsRectangleDiffers) {
    void* slot = nullptr;
    auto context = callbackRender(nullptr, 0, &slot);
    render.device = std::make_shared<GpuDevice>(kFrameworkOpenCl);
    std::vector<unsigned char> handed(64 * 8 * 32);
    // Already has the 64 x 32 rectangle of the first request, with the ratio of 1/2 that a field
    // frame carries.
    render.frame2.bindHostMemory(
        ImageDesc(pixel::kHalf, 1, 64 * 8, 2, {0, 0, 64, 32}, ScaleRatio(1, 2), 0, 0),
        handed.data());
    // Reset before each call, so the value checked is the one that call wrote: 2 when the output
    // is usable, whether kept or newly made, and 1 when creation fails.
    std::int32_t mode = 0;
    provider.createHostOutput(*context, render, {0, 0, 64, 32}, render.frame2, mode);
    EXPECT_EQ(mode, 2);
    EXPECT_TRUE(host.frameCreations().empty());

    mode = 0;
    provider.createHostOutput(*context, render, {4, 2, 32, 16}, render.frame2, mode);
    EXPECT_EQ(mode, 2);
    ASSERT_EQ(host.frameCreations().size(), 1u);
    const FrameCreation& made = host.frameCreations()[0];
    EXPECT_EQ(made.code, abi::pixel::kCDa);
    EXPECT_EQ(made.width, 32);
    EXPECT_EQ(made.den, 1); // the field's doubled denominator goes back halved
    EXPECT_EQ(made.fieldMode, 2);
    // The requested origin is kept too, not just the size.
    EXPECT_EQ(render.frame2.geometry.rect, (IntRect{4, 2, 32, 16}));
    EXPECT_NE(slot, nullptr);

    // An output the host left out is made even when its rectangle fits.
    render.frame2.resetMemory();
    mode = 0;
    provider.createHostOutput(*context, render, {4, 2, 32, 16}, render.frame2, mode);
    EXPECT_EQ(mode, 2);
    // The count runs over the whole test: one frame from the changed rectangle and one from the
    // missing memory.
    EXPECT_EQ(host.frameCreations().size(), 2u);

    // The 8 x 8 rectangle differs from the current one, so a creation is attempted; with no frame
    // in the slot it ends in an error instead of a usable output.
    host.creation = Host::Creation::kEmptySlot;
    mode = 0;
    provider.createHostOutput(*context, render, {0, 0, 8, 8}, render.frame2, mode);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(currentErrorContext().top().code, 71008u);
    EXPECT_EQ(currentErrorContext().top().line, 544u);
}

TEST_F(HostFrameProviderTest, BuffersWithoutAUsableSourceAreMarkedMissing) {
    // A zero-width input is no image: the input stays empty and missing, the output keeps its
    // own geometry.
    HostImage empty(0, 3, abi::pixel::kBgra);
    HostImage output(5, 3, abi::pixel::kBgra);
    host.setParamInput(&empty);
    host.registerImage(&output);
    auto context = commandRender(&output);
    fetch(*context);
    EXPECT_FALSE(render.frame0.hasMemory());
    EXPECT_EQ(render.frame0.geometry.state, ImageBuffer::kMissing);
    // The output is bound from its own image, so the empty input does not shrink its 5 x 3
    // rectangle.
    EXPECT_EQ(render.frame2.geometry.rect, (IntRect{0, 0, 5, 3}));

    // An effect with a layer input takes the host's node for its inputs: with no node found, the
    // host's image is not trusted as this effect's input.
    EffectInstance layered(abi::memoryOrderCode("JJJQ"));
    HostFrameProvider layeredProvider(layered);
    ASSERT_TRUE(layeredProvider.usesLayerParam());
    HostImage input(5, 3, abi::pixel::kBgra);
    host.setParamInput(&input);
    RenderContext second;
    // A second render context keeps the buffers of the first fetch out of this one, though both
    // are filled from the same call.
    second.hostFrame.input.fill(*context, false);
    TraceScope stage("test");
    layeredProvider.fetchFrames(*context, second, stage);
    // Whatever error the node lookup left is dropped unread; this part judges only the buffer.
    clearPendingError();
    EXPECT_FALSE(second.frame0.hasMemory());
    EXPECT_EQ(second.frame0.geometry.state, ImageBuffer::kMissing);
}

} // namespace
} // namespace me
