/*
 * Carries one render from the host's call to its success or failure. render() prepares a context,
 * leaves early for skipped or directly rendered frames, and otherwise sets up the device, runs the
 * GPU stage and draws the CPU screen within the render lock's scope; recording and finish() come
 * after it. In the GPU stage the owner fills a FrameState, the pre-process passes rework its
 * output texture, and the result is drawn into frame2. Failures travel through the thread's error
 * context and render.status, which the later steps test before they run.
 */
#include "effects/render/renderer.h"

#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "effects/probe_values.h"
#include "effects/render/frame_state.h"
#include "effects/render/preprocess.h"
#include "effects/render/render_passes.h"
#include "effects/render/render_reporting.h"
#include "effects/render_constants.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "host/call_context.h"
#include "messages/render.h"
#include "runtime/text/localized_text.h"
#include "runtime/threads/worker_thread.h"
#include "runtime/trace/log.h"
#include "runtime/trace/snapshot_registry.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/trace/traced_call.h"

namespace me {

Renderer::Renderer(EffectInstance& owner, SharedGpuClient* gpuClient,
                   RenderStatisticsSink* statistics, RenderPasses& passes)
    : owner_(owner),
      extraFrameBuffer_(owner.descriptor() != nullptr && owner.descriptor()->flagC == 0),
      gpuClient_(gpuClient), statistics_(statistics), passes_(passes),
      shaders_(std::make_unique<ShaderTable>()), cpuRenderer_(&owner) {}

Renderer::~Renderer() = default;

bool Renderer::render(CallContext& context) {
    TraceScope scope("ReRe");
    RenderReporting& reports = renderReporting();
    // Read once at the start, so a report written during this render does not change the decisions
    // below.
    const bool noReport = reports.hasNoNewReport();
    const bool command = context.fromCommandEntry();
    const LogScope log(0, command ? msg::kRenderCommandEnter : msg::kRenderCallbackEnter,
                       command ? msg::kRenderCommandLeave : msg::kRenderCallbackLeave);
    RenderContext render;
    render.passes = &passes_;
    ErrorContext& errors = currentErrorContext();

    // True means the frame is skipped, which counts as success for the host.
    if (prepareAndCheck(context, scope, render))
        return true;
    if (renderDirect(context, render))
        return true;

    bool reported = false;
    {
        // The guard lives only in this block, so recording and finish() run without it. lockRender
        // may leave it without a lock, hence the ownsLock() test below.
        ScopedLock renderLock;
        lockRender(renderLock, context);
        countRender(render.renderKey, scope);
        const LogScope lockedLog(0, msg::kRenderLockedEnter, msg::kRenderLockedLeave);
        GpuDevice* device = render.device.get();
        // Decided once and kept, so that push and pop stay paired even if an error turns up in
        // between.
        const bool cuda =
            device != nullptr && device->framework == kFrameworkCuda && errors.isClear();
        if (cuda)
            passes_.pushDeviceContext(*device);
        // Each setup step runs only while the error context is clear, so the first failure passes
        // over the rest and goes to the report below.
        if (errors.isClear())
            createScratchBlock(render);
        if (errors.isClear())
            createProbeBlock(render);
        if (errors.isClear())
            registerPassKernels(*shaders_,
                                [this](ShaderTable& table) { owner_.registerShaders(table); });
        if (errors.isClear() && noReport && !render.status.isSkipped() && !render.status.hasError())
            invokeTask([&] { runGpuStage(context, render); });
        if (!errors.isClear())
            reported = reports.reportThreadErrors(&context, errors);
        // This does not depend on the error context: the screen is still drawn after a failed GPU
        // stage as long as the status wants output.
        if (render.status.producesOutput())
            renderCpuScreen(context, render, noReport);
        if (renderLock.ownsLock() && isLogEnabled(0))
            logText(0, LocalizedText(msg::kRenderLockHeld));
        // Must stay ahead of the pop, since freeing CUDA memory needs its context current.
        render.releaseDeviceBlocks();
        if (cuda)
            passes_.popDeviceContext(*device);
    }

    if (noReport && !render.status.hasError())
        recordRender(context, render);
    if (render.status.hasCode())
        reports.addRenderStatus(&context, render.status.toStatusRecord());
    // A report written for this render counts once, whichever step wrote it.
    if (!errors.isClear())
        reported = reports.reportThreadErrors(&context, errors) || reported || noReport;
    // finish() answers whether the render failed, so its result is inverted for the host.
    const bool failed = finish(context, render, !noReport, reported, render.status.hasError());
    return !failed;
}

bool Renderer::prepareAndCheck(CallContext& context, TraceScope& scope, RenderContext& render) {
    prepare();
    setupRenderContext(context, scope, render);
    // A skipped frame needs no memory: test it first.
    if (render.status.isSkipped()) {
        SnapshotRegistry::instance().update(traceTag("ReSR"), SnapshotRegistry::kFirstOnly);
        return true;
    }
    // Findings are left in the render context; the false returned next only says that the frame
    // goes on.
    checkGpuMemory(context, render);
    return false;
}

void Renderer::countRender(const RenderKey& key, TraceScope& scope) {
    const ScopedLock held = lock_.lock();
    ++renderCounts_[key];
    // The text is built under the same lock as the increment, so the trace shows this render's own
    // count.
    scope.addText("RC", countsText());
}

std::string Renderer::renderCountsText() const {
    const ScopedLock held = lock_.lock();
    return countsText();
}

// Takes no lock itself: callers hold lock_ while the counts are read.
std::string Renderer::countsText() const {
    std::string text;
    for (const auto& [seen, count] : renderCounts_) {
        if (!text.empty())
            text += render::kEntrySeparator;
        // Kind 'C', index 0 and count 3 give "C0", the count separator and "3".
        text += seen.kind + std::to_string(seen.index) + render::kCountSeparator +
                std::to_string(count);
    }
    return text;
}

void Renderer::recordRender(CallContext& context, RenderContext& render) {
    RenderReporting& reports = renderReporting();
    const GpuDevice* device = render.device.get();
    if (device != nullptr) {
        // The error context decides whether the device is counted as having rendered or noted as
        // failed.
        if (currentErrorContext().isClear())
            reports.countDeviceRender(device->key);
        else
            reports.noteFailedDevice(device->key);
    }
    if (statistics_ != nullptr) {
        const ImageBuffer& frame = ImageBuffer::pick(render.frame0, render.frame1);
        statistics_->record(frame.geometry.rect.width, frame.geometry.rect.height,
                            float(render.timing.timeScale), context.fromCommandEntry(),
                            device != nullptr ? device->framework : kFrameworkNone);
    }
}

void Renderer::releaseGpuPrograms() {
    // The task uses this renderer's shader table, so the renderer must exist until it has run.
    runOnNewThread(render::kReleaseThreadName, [this] { shaders_->releasePrograms(); });
}

void Renderer::runGpuStage(CallContext& context, RenderContext& render) {
    GpuDevice* device = render.device.get();
    // If the opening synchronize fails, nothing is drawn and the closing call is left out. Early
    // returns inside drawAndCompose still reach the closing call.
    if (device == nullptr || !device->synchronize(true))
        return;
    drawAndCompose(context, render);
    device->synchronize(false);
}

void Renderer::drawAndCompose(CallContext& context, RenderContext& render) {
    TraceScope scope("ReDC");
    FrameState frame;
    owner_.runRenderStage(context, render, frame);
    if (render.status.hasError())
        return;
    // An output without area skips the effect's passes but still goes through composition.
    const bool passesSkipped = render.outputRect.width == 0 || render.outputRect.height == 0;
    if (!passesSkipped)
        owner_.renderPasses(context, render, frame);
    // Stops before composition when a pass left status lines or a thread error, so frame2 is not
    // drawn from a partial result.
    if (render.status.hasError() || !currentErrorContext().isClear())
        return;
    if (!passesSkipped)
        frame.releasePassTextures();
    frame.callbacks.activeSet(render);
    composeOnly(context, render, frame, passesSkipped);
}

void Renderer::composeOnly(CallContext& context, RenderContext& render, FrameState& frame,
                           bool passesSkipped) {
    // The callbacks, when there are any, work on region1; otherwise the plain region0 is used.
    const OutputRegion region = frame.callbacks.empty() ? render.region0 : render.region1;
    // This has to be a reference: the pre-process swaps change the handle in place, and drawOutput
    // must see the texture they end on.
    TextureHandle& output = frame.output();
    runPreprocessPasses(context, render, frame, output, passesSkipped, region);
    owner_.afterPreprocess(context, render, output);
    if (render.status.hasError())
        return;
    renderEffect(context, render, region, render.frame2, render.resultMode);
    passes_.drawOutput(render, output);
}

} // namespace me
