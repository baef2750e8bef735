/*
 * Reads the sliders, choices and timing of one call into a ModuleFrame, which renderPasses then
 * works from. The order matters: the timing comes first, then the curve and the zoom numbers,
 * because the curve value and the zoom factor are derived from them.
 */
#include "effects/module/module_constants.h"
#include "effects/module_effect.h"
#include "runtime/values/vector_math.h"

#include <algorithm>

namespace me {

using namespace module;

ModuleFrame ModuleEffect::readFrame(CallContext& context, const RenderContext& render) {
    ModuleFrame frame;
    frame.timing = frameTiming(context, render, kTimingRequest);
    frame.curve = selectedCurve(context);
    frame.zoom = zoomValues({zoomMethod_.choiceIndex(context) == 1, zoomStart_.floatValue(context),
                             zoomTarget_.floatValue(context), growthSpeed_.floatValue(context),
                             frame.timing[3]});
    frame.mirror = mirrorTime_.boolValue(context);
    frame.offset = offsetTime_.boolValue(context);
    frame.curveValue =
        mirrorAndOffset(frame.curve->valueAt(frame.timing[5], 0), frame.mirror, frame.offset);
    frame.zoomFactor = zoomFactor(frame.zoom, frame.curveValue);
    frame.point = zoomPosition_.pointValue(context, nullptr, PointParam::kFlipY);
    frame.panX = horizontalPan_.floatValue(context) / kSliderScale;
    frame.panY = -verticalPan_.floatValue(context) / kSliderScale;
    frame.centreOnContent = motionBlur_.boolValue(context);
    frame.sampling = edgeValue(context);
    frame.preBlur = enableGroup_.read(context);

    const std::array<float, 4> ease = modeSetA_.values(context);
    const bool soft = blurInput_.boolValue(context);
    frame.blur = blurAmount_.floatValue(context) / kSliderScale;
    // The margin is worked out before the soft input's switch is applied, so the renderer's margin
    // follows the blur slider even while that input is off; clearing the blur first would change
    // it.
    frame.rendererMargin = frameMargin(std::fmax(ease[0], ease[1]), frame.blur);
    frame.chainMargin = soft ? frame.rendererMargin : 1;
    if (!soft)
        frame.blur = 0.0f;
    return frame;
}

} // namespace me
