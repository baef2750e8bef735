#pragma once

// The module effect's curve sets: each a group of sliders that shapes how the zoom runs over
// time, and makes the curve of one call from their values.

#include "effects/effect_param_keys.h"
#include "params/float_param.h"
#include "params/param_effect.h"
#include "params/param_kinds.h"
#include "params/param_ui_rules.h"
#include "runtime/values/easing_table.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace me {

// A group of parameters with a name, whose values become one curve of a call.
class ParamSetBase : public GroupParam {
public:
    explicit ParamSetBase(StoredMessage name);
    const std::string& setName() const { return name_; }

    // The parameters whose values make the set's curve.
    void addDependent(const ParamDef& param) { dependents_.insert(param.key()); }
    const std::set<ParamKey>& dependents() const { return dependents_; }

    // The curve of the call; owned by the caller.
    virtual std::unique_ptr<EasingCurve> makeEvaluator(CallContext& context) = 0;

protected:
    void defineGroup(ParamDef* parent, EffectKey start, EffectKey end);

private:
    std::string name_;
    std::set<ParamKey> dependents_;
};

// The curve of the first set: an easing table of its four controls.
class CurveEvaluator final : public EasingCurve {
public:
    static constexpr std::int32_t kEaseKind = 1;

    CurveEvaluator(std::int32_t option, std::array<float, 4> controls, Version version);

    std::int32_t kind() const { return kEaseKind; }
    std::int32_t option() const { return option_; }
    const std::array<float, 4>& controls() const { return controls_; }
    const EasingTable& curve() const { return curve_; }
    float valueAt(float t, std::int32_t) const override { return curve_.evaluate(t); }
    // The smallest x of the search grid at which the curve reaches target, at most the upper
    // bound.
    float search(float target) const;

private:
    std::int32_t option_;
    std::array<float, 4> controls_;
    EasingTable curve_;
};

class CurveSetA final : public ParamSetBase {
public:
    using OptionSource = std::function<std::int32_t(CallContext&)>;

    CurveSetA();
    void setOptionSource(OptionSource source) { optionSource_ = std::move(source); }

    // P1 and P2 with defaults a and b; P3 and P4 with default c unless c is kNoSecondPair.
    void define(ParamUiRules& rules, ParamDef* selector, float a, float b, float c);
    bool hasSecondPair() const { return hasSecondPair_; }

    std::array<float, 4> values(CallContext& context) const;
    void setValues(CallContext& context, const std::array<float, 4>& values) const;
    std::unique_ptr<EasingCurve> makeEvaluator(CallContext& context) override;
    std::unique_ptr<CurveEvaluator> makeCurveEvaluator(CallContext& context) const;
    // 128 for projects that ease with the current curve, else 64.
    static std::int32_t versionFlags(CallContext& context);

private:
    OptionSource optionSource_;
    bool hasSecondPair_ = false;
    FloatParam p1_, p2_, p3_, p4_;
};

} // namespace me
