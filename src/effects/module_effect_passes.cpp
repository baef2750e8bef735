/*
 * Renders one frame of the zoom. The input is uploaded and optionally blurred, its content bounds
 * are measured, and it is scaled into a second texture that the effect's own shader entry turns
 * into the result. The shader run also returns the guide boxes, which are drawn over the result
 * before it is swapped into the output slot. Two early returns, after the scaling and after a
 * failed allocation, leave the output slot as it was.
 */
#include "effects/module/module_constants.h"
#include "effects/module_effect.h"
#include "effects/render/frame_state.h"
#include "effects/render/render_context.h"
#include "effects/render/renderer.h"
#include "gpu/passes/bounds/content_bounds.h"
#include "gpu/passes/draw/draw_builders.h"
#include "gpu/passes/draw/draw_primitive_list.h"
#include "gpu/passes/image/pyramid.h"
#include "gpu/passes/module/keep_result.h"
#include "gpu/passes/module/module_effect_pass.h"
#include "gpu/passes/upload/texture_upload_queue.h"
#include "host/call_context.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/values/property_bag.h"

#include <utility>

#include <juce_core/juce_core.h>

namespace me {

using namespace module;

namespace {

DrawColour drawColour(Vec4f c) {
    return {c.x, c.y, c.z, c.w};
}

std::string guideName(StoredMessage name) {
    return LocalizedText(name).text();
}

// Both add functions take the same arguments, so a pointer picks between them. The primitive comes
// back by reference so that the caller can read its corners.
RotatedRectPrimitive& addGuideRect(DrawList& list, const GuideRect& rect, Vec2f centre,
                                   bool withValue) {
    const auto add = withValue ? &addRectWithValue : &addRect;
    return add(list, rect.position, rect.size, rect.scale, centre, ModuleEffectGuides::kAngle,
               ModuleEffectGuides::kPivot, drawColour(rect.colour), rect.flag,
               guideName(rect.name));
}

// The first and last boxes, the lines joining their corners, then the box at the frame's own
// zoom when there is one.
void addGuides(DrawList& list, const ModuleEffectGuides& guides) {
    // Kept as a copy, so adding more primitives to the list cannot disturb these corners.
    const RotatedRectPrimitive::Corners first =
        addGuideRect(list, guides.first, guides.centre, false).corners();
    const RotatedRectPrimitive::Corners last =
        addGuideRect(list, guides.last, guides.centre, false).corners();
    // Corners holds x and y in turn, so corner k sits at 2k and 2k + 1: for k = 1 the line joins
    // elements 2 and 3 of both boxes. There must be two values for each line name.
    for (std::size_t k = 0; k < guides.lineNames.size(); ++k)
        addLine(list, {first[2 * k], first[2 * k + 1]}, {last[2 * k], last[2 * k + 1]},
                drawColour(guides.lineColour), guides.lineFlag, guideName(guides.lineNames[k]));
    if (guides.current)
        addGuideRect(list, *guides.current, guides.centre, true);
}

std::u16string wide(const std::string& text) {
    const juce::String decoded = juce::String::fromUTF8(text.data(), int(text.size()));
    const juce::CharPointer_UTF16 utf16 = decoded.toUTF16();
    return {reinterpret_cast<const char16_t*>(utf16.getAddress()), utf16.length()};
}

void addToMessages(const PropertyBag& bag, OverlayTextTable& messages) {
    for (const auto* entries : {&bag.attributes(), &bag.children()})
        for (const PropertyBagEntry& entry : *entries)
            messages.addItem(wide(entry.key), wide(entry.value));
}

} // namespace

void ModuleEffect::renderPasses(CallContext& context, RenderContext& render, FrameState& frame) {
    TraceScope scope("ReDe");
    const ErrorContext& errors = currentErrorContext();
    const ModuleFrame values = readFrame(context, render);
    // The renderer gets the margin that ignores the soft input's switch, while the shader run
    // below gets chainMargin. Without a renderer the margin is not passed on.
    if (Renderer* road = renderer())
        road->takeFrameMargin(context, render, values.rendererMargin);

    const OutputRegion& region = render.frameRect;
    const float aspect = render.colour.scale;
    const std::int32_t edge = values.sampling;
    TextureHandle& input = frame.textures[kInputSlot];
    TextureHandle& scaled = frame.textures[kScaledSlot];
    TextureHandle& result = frame.textures[kResultSlot];

    TextureUploadQueue uploads;
    uploads.addFrameImage(context, render, kVersionScale, kLinearFilter, edge, edge, input);
    uploads.run(render);
    scaleBlurIfEnabled(render, input, region, aspect,
                       {values.preBlur.enabled, values.preBlur.amount});
    // Measured after the pre-blur step and before the input is released; the zoom's centre further
    // down is built from these bounds.
    const ContentBounds bounds =
        layerContentBounds(render, region, &render.frame0, input, kBoundsMargin);
    scaled.create(render, kScaledTextureName, region, kLinearFilter, edge, edge);
    // Softened by resolution as far as the zoom shrinks the picture.
    pyramidPass(render, input, scaled, region, aspect, values.zoomFactor * values.zoom.u, edge,
                edge);
    input.releaseTexture();
    // Failures of the steps above are not tested one by one; they show here, in the error context,
    // before more memory is taken.
    if (!errors.isClear())
        return;

    const auto view = paramValueMap_.resolve(context, render.allCallbacks != 0, 0);
    DrawList guides(region, aspect, view.apply, view.value, render.twiceMinDownsample,
                    kGuideShadow);
    OwnedMemoryRef samples;
    if (!render.allocateMemory(kSampleBlockBytes, samples, AllocOptions().forDeviceWithFallback()))
        return;
    result.create(render, kResultTextureName, region, kNearestFilter, kResultAddressMode,
                  kResultAddressMode);

    ModuleEffectSettings settings;
    settings.shaping = {.mirror = values.mirror,
                        .offset = values.offset,
                        .gain = values.zoom.u,
                        .exponent = values.zoom.v,
                        .multiplier = values.zoom.l};
    // About the given point, or about the input's content moved by the pans.
    settings.centre = {.fromPoint = values.centreOnContent,
                       .pair = {values.point.x, values.point.y},
                       .tx = values.panX,
                       .ty = values.panY,
                       .base = {bounds.u, bounds.v},
                       .extent = {bounds.w, bounds.h}};
    settings.window = values.blur;
    // With the soft input off this is 1 and the window above is 0.
    settings.sampleCount = values.chainMargin;
    const ModuleEffectGuides drawn =
        runModuleEffectPasses(render, ownShader_, scaled, result, samples, region, *values.curve,
                              {values.timing[3], values.timing[5]}, settings);
    // The sample block serves only the shader run, so it is given back before the guides are
    // drawn.
    samples.release();
    addGuides(guides, drawn);

    PropertyBag properties;
    drawPrimitiveList(guides, render, view.outputToggle, result, properties);
    // What the drawing put into the bag reaches the frame's messages only when the toggle is on.
    if (view.outputToggle)
        addToMessages(properties, frame.messages);

    // This frame's result is this frame's output: nothing is kept for the next one.
    ModuleEffectGpuState handOver;
    keepResultTexture(handOver, context.paramVersion(), result, kVersionScale);
    frame.transformFlag = handOver.scaleEnabled ? 1 : 0;
    frame.transformAmount = handOver.scale;
    // After the swap handOver holds whatever the output slot had before, and lets go of it when
    // the function ends.
    std::swap(frame.output(), handOver.keptResult);
}

} // namespace me
