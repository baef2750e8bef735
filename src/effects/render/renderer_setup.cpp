/*
 * Prepares a render context, checks it against the device's memory and draws the CPU screens.
 * setupRenderContext fills the context step by step, and checkGpuMemory then relies on its device,
 * input frames and frame rectangle. A shortage is recorded as a code and lines in the context's
 * status, which the CPU fallback reads later to decide what to draw. Both screens go through
 * renderCpu, which lets the effect render first, draws into an image pair and uploads the
 * converted picture.
 */
#include "effects/cpu/image_pair.h"
#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "effects/render/render_passes.h"
#include "effects/render/render_reporting.h"
#include "effects/render/renderer.h"
#include "effects/render_constants.h"
#include "effects/screens/information_screen.h"
#include "effects/screens/status_screen.h"
#include "gpu/backends/devices/device_texts.h"
#include "host/call_context.h"
#include "messages/render.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"
#include "runtime/trace/snapshot_registry.h"
#include "runtime/trace/trace_scope.h"

#include <cmath>
#include <limits>

#include <juce_graphics/juce_graphics.h>

namespace me {
namespace {

// The colour's own alpha is ignored; the caller's value takes its place.
std::array<float, 4> colourFloats(juce::Colour colour, float alpha) {
    return {colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), alpha};
}

IntRect intRect(const OutputRegion& r) {
    return {r.x, r.y, r.width, r.height};
}

// The image pair's mode of a bottom-up destination.
constexpr std::int32_t kHostFramesBottomUp = 1;

} // namespace

// The order of the steps matters: the geometry has to be read before a frame can be picked, and
// the output settings before the colour mode and the probe pixel are derived from them. A skipped
// render returns early, with timing, colours and probe not set here.
void Renderer::setupRenderContext(CallContext& context, TraceScope& scope, RenderContext& render) {
    render.descriptor = owner_.descriptor();
    readHostFrame(context, render.hostFrame);
    selectRenderKey(context, render.renderKey);
    render.allCallbacks = wantsAllCallbacks() ? 1 : 0;
    // Having no device does not stop the setup. render.device may stay null, so later stages have
    // to test it, as checkGpuMemory does.
    if (acquireDevice(context, scope, render.device, render.status) && render.device) {
        scope.addText("UD", deviceFrameworkTexts().text(render.device->framework));
        scope.addText("GI", render.device->key.toText());
        renderReporting().noteRenderRequest(render.device->key);
    }
    // try_emplace leaves an input that is already in the map untouched; a new key starts as a
    // missing layer until something fills it.
    for (const ParamKey& key : owner_.inputKeys(context))
        render.inputs.try_emplace(inputMapKey(key), ImageBuffer::kMissingLayer);

    readFrameGeometry(context, render, scope);
    if (render.status.isSkipped())
        return;
    const ImageBuffer& frame = ImageBuffer::pick(render.frame0, render.frame1);
    scope.addUInt64("Pi", frame.geometry.rowPixels);
    scope.addInt("He", frame.geometry.rect.height);
    scope.addInt("Wi", frame.geometry.rect.width);

    readOutputSettings(context, render);
    render.colour.derivedMode =
        OutputSettings::deriveMode(render.colour.firstMode, render.colour.thirdMode);
    readTiming(context, render.hostFrame, frame, render.timing);
    scope.addText("RP", render.timing.name);
    render.shaderTable = shaders_.get();
    const auto [fx, fy] = downsampleFactors(context);
    // The smaller factor decides: factors of 0.5 and 1.0 give 2 * 0.5 = 1.0.
    render.twiceMinDownsample = 2.0f * std::min(fx, fy);

    const juce::Colour accent(owner_.accentColour());
    // The accent's hue is kept while saturation and brightness are replaced by fixed values, so
    // the derived colour follows the accent in hue alone.
    const juce::Colour derived = accent.withSaturation(render::kDerivedSaturation)
                                     .withBrightness(render::kDerivedBrightness);
    render.accentColour = colourFloats(accent, render.alphaA);
    render.derivedColour = colourFloats(derived, render.alphaB);

    // The probe position is a fraction of the frame, and the pixel counts from the frame's corner
    // because frameRect's x and y are not added. Halves round away from zero: 0.5 of a width of
    // 1081 is 540.5 and becomes 541.
    const ProbeSettings probe = owner_.probeSettings(context);
    render.probeEnabled = probe.enabled ? 1 : 0;
    render.probePixel = {std::int32_t(std::roundf(probe.x * float(render.frameRect.width))),
                         std::int32_t(std::roundf(probe.y * float(render.frameRect.height)))};
}

// Estimates the frame's need as 12 or 13 float buffers of its size and compares that with the
// device's total memory, not with what is free. A shortage returns before afterMemoryCheck; in the
// other cases, including a missing device or one with a nonzero status, that stage still runs.
void Renderer::checkGpuMemory(CallContext& context, RenderContext& render) {
    TraceScope scope("ReLM");
    const GpuDevice* device = render.device.get();
    if (device != nullptr && device->status.word() == 0 && device->framework != kFrameworkNone) {
        // Works on a copy of the descriptor, so resizing it to the frame rectangle and switching
        // it to float pixels leaves the input frame as it was.
        ImageDesc desc = ImageBuffer::pick(render.frame0, render.frame1).geometry;
        desc.set(intRect(render.frameRect), pixel::kFloat);
        const std::uint64_t buffers = extraFrameBuffer_ ? 13 : 12;
        std::uint64_t needed = 0;
        // A product too large for 64 bits becomes the maximum; a wrapped value could look small
        // and pass the check. For example, 12 buffers of 100 MiB need 1200 MiB, which a device
        // with 1024 MiB fails.
        if (__builtin_mul_overflow(buffers, desc.totalBytes, &needed))
            needed = std::numeric_limits<std::uint64_t>::max();
        const std::uint64_t available = device->totalMemory();
        if (needed > available) {
            // The shift rounds down to whole MiB for the texts only. The comparison above uses
            // bytes, so a message can show the same number for both amounts.
            const std::uint64_t neededMB = needed >> 20;
            const std::uint64_t availableMB = available >> 20;
            const std::int32_t width = desc.rect.width;
            const std::int32_t height = desc.rect.height;
            const auto fill = [&](StoredMessage message) {
                return LocalizedText(message)
                    .argUInt64('n', neededMB)
                    .argUInt64('a', availableMB)
                    .argInt32('w', width)
                    .argInt32('h', height)
                    .text();
            };
            render.status.setCode(ErrorCode(kLowMemoryCode), ModuleId(kRenderModule),
                                  fill(msg::kRenderLowMemory));
            render.status.addLines(fill(msg::kRenderLowMemoryLines));
            TraceEvent& snapshot =
                SnapshotRegistry::instance().update(traceTag("ReLM"), SnapshotRegistry::kFirstOnly);
            snapshot.addInt("Wi", width);
            snapshot.addInt("He", height);
            snapshot.addUInt64("PT", buffers);
            snapshot.addUInt64("AM", availableMB);
            return;
        }
    }
    afterMemoryCheck(context, render, render.status);
}

// The effect's own render runs first because it sets resultMode, and any mode but kCpuResult ends
// the work here. The inner block closes the error scope before the drawing, so it covers
// renderEffect alone.
void Renderer::renderCpu(CallContext& context, RenderContext& render, CpuRenderObject& object) {
    {
        const ErrorScope errors(PendingError::kDrop);
        renderEffect(context, render, render.region0, render.frame2, render.resultMode);
    }
    if (render.resultMode != RenderContext::kCpuResult)
        return;
    // The host's frames of both roads run bottom-up in memory; a GPU frame's descriptor says
    // top-down only to place sources in it, so the picture is drawn bottom-up on both.
    ImagePair pair;
    // Without an image pair for the output frame, nothing is drawn or uploaded.
    if (!pair.fromHostBuffer(context, render.frame2.geometry, kHostFramesBottomUp))
        return;
    object.draw(context, render, pair);
    // The upload buffer is given a pointer into this image's pixels, so the image has to stay
    // alive until uploadCpuResult returns.
    CpuImage converted = pair.convertToDestination();
    ImageBuffer upload(ImageBuffer::kOutput);
    upload.bindHostMemory(converted.desc(), converted.memory().data());
    passes_.uploadCpuResult(render, upload);
}

// A report wins over the status: its screen is drawn even when the status holds an error. With
// neither a report nor an error nothing happens, and renderEffect is not called from here either.
void Renderer::renderCpuScreen(CallContext& context, RenderContext& render, bool noReport) {
    if (!noReport) {
        const LogScope log(0, msg::kRenderInfoScreenEnter, msg::kRenderInfoScreenLeave);
        renderCpu(context, render, cpuRenderer_);
    } else if (render.status.hasError()) {
        PlaceholderCpuRender placeholder;
        renderCpu(context, render, placeholder);
    }
}

void Renderer::renderCpuFallback(CallContext& context, RenderContext& render) {
    renderCpuScreen(context, render, renderReporting().hasNoNewReport());
}

// Collects the facts from the context and the reporting state. Without a descriptor the effect
// name keeps its default.
void CpuRenderObject::draw(CallContext& context, RenderContext& render, ImagePair& image) {
    InformationScreenFacts facts;
    facts.secondTime = float(render.timing.secondTime);
    facts.timeScale = float(render.timing.timeScale);
    if (render.descriptor != nullptr)
        facts.effectName = render.descriptor->displayName;
    const ImageBuffer& input = ImageBuffer::pick(render.frame0, render.frame1);
    facts.inputWidth = input.geometry.rect.width;
    facts.inputHeight = input.geometry.rect.height;
    facts.fromCommandEntry = context.fromCommandEntry();
    // The cast assigns just the ReportFacts base part, so members that InformationScreenFacts adds
    // itself keep their values.
    static_cast<ReportFacts&>(facts) = renderReporting().reportFacts();
    drawInformationScreen(image, facts);
}

// Has to work without an owner, since its constructor passes null. The input picture is optional:
// a frame without memory is not downloaded, and a missing or failed download passes null to the
// screen.
void PlaceholderCpuRender::draw(CallContext&, RenderContext& render, ImagePair& image) {
    ImageBuffer& input = ImageBuffer::pick(render.frame0, render.frame1);
    CpuImage pixels;
    const bool haveInput = input.hasMemory() && render.passes->downloadToCpu(render, input, pixels);
    // Its rows run bottom-up in memory, as the screen is drawn (see renderCpu).
    if (haveInput)
        pixels.desc().bottomUp = 1;
    drawStatusScreen(image, render.status.lines, haveInput ? &pixels : nullptr);
}

} // namespace me
