#pragma once

#include "effects/effect_instance.h"
#include "effects/module/curve_sections.h"
#include "effects/module/enable_group.h"
#include "effects/module/frame_values.h"
#include "effects/module/item_selector.h"
#include "effects/module/param_set.h"
#include "effects/module/reset_section.h"
#include "gpu/passes/core/shader_table.h"
#include "params/adjustment_view.h"
#include "params/point_param.h"
#include "params/seed_section.h"

#include <vector>

namespace me {

// What the pass chain of one frame takes from the call's parameters.
struct ModuleFrame {
    FrameTimingValues timing{};
    std::unique_ptr<EasingCurve> curve;
    module::ZoomValues zoom;
    float curveValue = 0.0f; // the curve at the frame's progress, mirrored and offset
    float zoomFactor = 1.0f;
    bool mirror = false;
    bool offset = false;
    PointF point;
    float panX = 0.0f;
    float panY = 0.0f;
    bool centreOnContent = false; // else about the point
    std::int32_t sampling = 0;
    EnableGroup::Reading preBlur;
    // The renderer's margin, and the chain's: 1 (and no blur) while the soft input is off.
    std::int32_t rendererMargin = 0;
    std::int32_t chainMargin = 1;
    float blur = 0.0f;
};

// The zoom effect: it registers with the host at global set-up, defines its parameters (a
// switchable pre-blur, a choice of four curve sets, the zoom's own sliders and a soft input), and
// renders each frame with its own shader entry. It keeps no GPU state between frames: renders of
// one instance may run at once, and each frame shows its own result.
class ModuleEffect : public EffectInstance {
public:
    // Ids of the curve sets in the selector.
    enum CurveSetId : std::int32_t { kEase = 1, kBounce = 2, kPower = 3, kTwoStages = 4 };

    // The buttons tell whether a tracked slider is being dragged (tests give their own).
    explicit ModuleEffect(const MouseButtonSource& buttons = systemMouseButtons());

    bool wantsHostInfo() override { return true; }
    bool globalSetupWithHost(CallContext& context, bool identify,
                             HostApplicationInfo& info) override;
    void useHostInfo(HostApplicationInfo& info) override;
    bool hasDynamicLayout() override { return true; }
    void defineEffectParameters() override { buildParameterLayout(); }
    void buildParameterLayout();
    void afterParamSetup(CallContext& context) override;

    // The effect's own entry runs its "K7RB" kernel; it lives outside the shader table.
    void registerShaders(ShaderTable& table) override;
    ShaderEntry& ownShader() { return ownShader_; }

    // ---- The pass stage
    // The input uploaded into slot 0, scaled into slot 3, zoomed into slot 2 with the guides
    // drawn over it, and handed over as the frame's output (slot 9). Failures stay in the
    // thread's error context.
    void renderPasses(CallContext& context, RenderContext& render, FrameState& frame) override;
    // The frame's numbers for the passes.
    ModuleFrame readFrame(CallContext& context, const RenderContext& render);
    ItemSelector& modeSelector() { return modeSelector_; }
    // The curve of the chosen set for the call.
    std::unique_ptr<EasingCurve> selectedCurve(CallContext& context);
    CurveSetA& easeSet() { return modeSetA_; }
    EnableGroup& enableGroup() { return enableGroup_; }
    ChoiceListParam& zoomMethod() { return zoomMethod_; }
    CheckboxParam& offsetTime() { return offsetTime_; }
    FloatParam& zoomStart() { return zoomStart_; }
    FloatParam& zoomTarget() { return zoomTarget_; }
    FloatParam& growthSpeed() { return growthSpeed_; }
    CheckboxParam& mirrorTime() { return mirrorTime_; }
    PointParam& zoomPosition() { return zoomPosition_; }
    FloatParam& horizontalPan() { return horizontalPan_; }
    FloatParam& verticalPan() { return verticalPan_; }
    CheckboxParam& motionBlur() { return motionBlur_; }
    ChoiceListParam& edgeMode() { return edgeMode_; }
    // The sampling setting that the chosen edge item stands for.
    std::int32_t edgeValue(CallContext& context) const;
    const std::vector<std::int32_t>& edgeValues() const { return edgeValues_; }
    CheckboxParam& blurInput() { return blurInput_; }
    FloatParam& blurAmount() { return blurAmount_; }
    AdjustmentView<std::int32_t>& paramValueMap() { return paramValueMap_; }
    ResetSection& resetSection() { return reset_; }
    GroupParam& mainGroup() { return mainGroup_; }

private:
    ShaderEntry ownShader_;

    EnableGroup enableGroup_;
    ItemSelector modeSelector_;
    CurveSetA modeSetA_;
    ProfileSection modeSetB_;
    ShapeSection modeSetC_;
    BlendSection modeSetD_;
    GroupParam mainGroup_;
    ResetSection reset_;
    SeedSection seed_;
    ButtonParam noteRow_;
    GroupParam optionsGroup_;
    ChoiceListParam zoomMethod_;
    CheckboxParam offsetTime_;
    FloatParam zoomStart_;
    FloatParam zoomTarget_;
    FloatParam growthSpeed_;
    CheckboxParam mirrorTime_;
    PointParam zoomPosition_;
    FloatParam horizontalPan_;
    FloatParam verticalPan_;
    CheckboxParam motionBlur_;
    ChoiceListParam edgeMode_;
    std::vector<std::int32_t> edgeValues_;
    GroupParam extraGroup_;
    CheckboxParam blurInput_;
    FloatParam blurAmount_;
    AdjustmentView<std::int32_t> paramValueMap_;
};

} // namespace me
