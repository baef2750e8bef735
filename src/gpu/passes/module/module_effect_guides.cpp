/*
 * Works out the guide shapes of one frame from the curve, without drawing them. The boxes share
 * one position and size and differ in scale, colour and name.
 */
#include "gpu/passes/module/module_effect_guides.h"

#include "messages/module_passes.h"

namespace me {

ModuleEffectGuides moduleEffectGuides(const ModuleEffectCentre& centre, const EasingCurve& curve,
                                      const FrameTiming& timing, const SampleShaping& shaping,
                                      const GuideColours& colours) {
    // Without a point the box is 1 by 1 at (kB, kB); the given pair still sets the centre.
    const Vec2f position = centre.fromPoint ? centre.base : Vec2f{kB, kB};
    const Vec2f size = centre.fromPoint ? centre.extent : Vec2f{kOne, kOne};
    const float lastValue = curve.valueAt(kOne, 0);

    ModuleEffectGuides guides;
    guides.centre = centre.centre();
    guides.first = {position,          size, shaping.scaled(curve.valueAt(0, 0)),
                    colours.secondary, true, msg::kModuleGuideFirst};
    guides.last = {position,        size, shaping.scaled(lastValue),
                   colours.primary, true, msg::kModuleGuideLast};
    guides.lineColour = colours.secondary;
    guides.lineNames = {msg::kModuleGuideLine0, msg::kModuleGuideLine1, msg::kModuleGuideLine2,
                        msg::kModuleGuideLine3};
    // A last scale of exactly kOne adds no box. The frame's own scale multiplies two shaped
    // values, where the other boxes go through scaled().
    if (guides.last.scale > kOne) {
        const float scale =
            shaping.shape(curve.valueAt(timing.progress, 0)) * shaping.reversedShape(lastValue);
        guides.current =
            GuideRect{position, size, scale, colours.primary, false, msg::kModuleGuideCurrent};
    }
    return guides;
}

} // namespace me
