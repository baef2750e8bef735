/*
 * Holds the base that the curve sets share, and the first set with its easing curve.
 * CurveSetA::define builds two or four sliders; for a call, their values are read, scaled to
 * fractions and given to a CurveEvaluator, which builds the easing table it evaluates.
 * hasSecondPair_ is settled in define and steers later reads and writes, so define has to come
 * first.
 */
#include "effects/module/param_set.h"

#include "effects/module/module_constants.h"
#include "host/call_context.h"
#include "messages/effect_params.h"
#include "runtime/text/localized_text.h"

#include <algorithm>

namespace me {

using namespace module;

ParamSetBase::ParamSetBase(StoredMessage name) : name_(LocalizedText(name).text()) {}

void ParamSetBase::defineGroup(ParamDef* parent, EffectKey start, EffectKey end) {
    GroupParam::init(parent, effectKey(start), effectKey(end), name_, false, 0);
}

// The first two controls go back to percentages for the table while the last two stay fractions:
// 0.33 is passed as 33 in the first pair, as 0.33 in the second.
CurveEvaluator::CurveEvaluator(std::int32_t option, std::array<float, 4> controls, Version version)
    : option_(option), controls_(controls),
      curve_(controls[0] * kCurveScale, controls[1] * kCurveScale, controls[2], controls[3],
             version) {}

// Walks up from 0 in steps of 0.001 and stops at the first point that reaches target, even if the
// curve dips again later. If target is not reached, the walk ends just below 1, because the bound
// is tested before each step.
float CurveEvaluator::search(float target) const {
    float x = 0.0f;
    while (curve_.evaluate(x) < target && x + kCurveSearchStep < kCurveSearchLimit)
        x += kCurveSearchStep;
    return std::min(x, kCurveSearchLimit);
}

CurveSetA::CurveSetA() : ParamSetBase(msg::kSetAName) {}

void CurveSetA::define(ParamUiRules& rules, ParamDef* selector, float a, float b, float c) {
    defineGroup(selector, EffectKey::kSetAStart, EffectKey::kSetAEnd);
    const auto slider = [&](FloatParam& param, EffectKey which, float value) {
        const ParamKey& key = effectKey(which);
        param.init(this, key, key.name(), 0.0f, kCurveScale, value, 1, param_flag::kDisplay);
        param.setReferenceValue(value);
        addDependent(param);
    };
    slider(p1_, EffectKey::kSetAP1, a);
    slider(p2_, EffectKey::kSetAP2, b);
    // An exact comparison works because the marker is passed as a constant, not computed.
    // Returning early leaves p3_ and p4_ without init, which is why values and setValues test the
    // flag before touching them.
    hasSecondPair_ = c != kNoSecondPair;
    if (!hasSecondPair_)
        return;
    slider(p3_, EffectKey::kSetAP3, c);
    slider(p4_, EffectKey::kSetAP4, c);
    // The overshoot exists only in the current curve.
    const auto rule = [](const Version&, CallContext& context) {
        return versionFlags(context) == 128 ? ui_state::kEnable : ui_state::kDisable;
    };
    rules.setStateRule(p3_, rule);
    rules.setStateRule(p4_, rule);
}

std::array<float, 4> CurveSetA::values(CallContext& context) const {
    if (!hasSecondPair_)
        return {p1_.floatValue(context), p2_.floatValue(context), 0.0f, 0.0f};
    return {p1_.floatValue(context), p2_.floatValue(context), p3_.floatValue(context),
            p4_.floatValue(context)};
}

void CurveSetA::setValues(CallContext& context, const std::array<float, 4>& values) const {
    p1_.setFloatValue(context, values[0]);
    p2_.setFloatValue(context, values[1]);
    if (hasSecondPair_) {
        p3_.setFloatValue(context, values[2]);
        p4_.setFloatValue(context, values[3]);
    }
}

std::unique_ptr<CurveEvaluator> CurveSetA::makeCurveEvaluator(CallContext& context) const {
    const std::int32_t option = optionSource_ ? optionSource_(context) : 1;
    std::array<float, 4> controls = values(context);
    // Sliders hold percentages and the evaluator takes fractions, so 50 becomes 0.5; a missing
    // second pair stays 0.
    for (float& value : controls)
        value /= kCurveScale;
    return std::make_unique<CurveEvaluator>(option, controls, context.paramVersion());
}

std::unique_ptr<EasingCurve> CurveSetA::makeEvaluator(CallContext& context) {
    return makeCurveEvaluator(context);
}

std::int32_t CurveSetA::versionFlags(CallContext& context) {
    return isLegacyCurveVersion(context.paramVersion()) ? 64 : 128;
}

} // namespace me
