/*
 * Defines three groups of curve sliders and builds the curves they describe. In each section
 * define() sets up the sliders, snapshot() reads them for a call, value() turns that snapshot into
 * a curve working in fractions, and apply() writes a snapshot back to the sliders. Two sections
 * keep plain slider values in the snapshot; BlendSection keeps eight derived ones, so its apply()
 * has to convert them back first.
 */
#include "effects/module/curve_sections.h"

#include "effects/module/module_constants.h"
#include "host/call_context.h"
#include "messages/effect_params.h"
#include "registration/release_versions.h"

#include <algorithm>
#include <cmath>

namespace me {

using namespace module;

namespace {

constexpr std::int32_t kShown = param_flag::kNotSeeded;
constexpr std::int32_t kShownDisplay = param_flag::kNotSeeded | param_flag::kDisplay;

// Uses the starting value as the reference value too, and adds the slider to the set's dependents.
void slider(ParamSetBase& set, FloatParam& param, EffectKey which, float minimum, float maximum,
            float value, std::int32_t precision, std::int32_t flags) {
    const ParamKey& key = effectKey(which);
    param.init(&set, key, key.name(), minimum, maximum, value, precision, flags);
    param.setReferenceValue(value);
    set.addDependent(param);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Bounces

ProfileCurve::ProfileCurve(std::int32_t count, float height, float decay)
    : count_(std::max(count, 1)), a_(1.0f + height), r_(decay), d_(std::sqrt(a_)),
      e_(std::sqrt(std::max(a_ - 1.0f, 0.0f))) {
    // Bounce i is a half circle of radius sqrt(a_ * r_^i), so it takes twice that radius along the
    // line. With height 0, decay 0.25 and two bounces, the widths are 2 and 1 and total_ is 3.
    for (std::int32_t i = 0; i < count_; ++i)
        total_ += 2.0f * std::sqrt(a_ * std::pow(r_, float(i)));
}

// The x at which the first arc comes down to zero. In the example with total_ 3, d_ is 1 and e_ is
// 0, which gives (2 - 1) / (3 - 1) = 0.5.
float ProfileCurve::measure() const {
    return (2.0f * std::sqrt(a_) - d_ - e_) / (total_ - d_ - e_);
}

// Maps x from 0..1 onto the line of arcs, starting at d_ + e_, inside the first arc where its
// height is 1, and ending at total_. For total_ 3, x 0.75 gives f 2.5, the middle of the second
// arc, so y is 0.5. At x 1 no arc matches and y stays 0.
float ProfileCurve::evaluate(float x, bool flip) const {
    const float f = (total_ - d_ - e_) * x + d_ + e_;
    float y = 0.0f;
    // With no extra height e_ is 0, so x 0 lands exactly on the first peak.
    if (d_ >= f) {
        y = a_;
    } else {
        float before = 0.0f;
        for (std::int32_t i = 0; i < count_; ++i) {
            const float bounce = a_ * std::pow(r_, float(i));
            const float term = 2.0f * std::sqrt(bounce);
            if (before + term > f) {
                // Distance from the arc's centre. At the arc's ends rounding can push g * g past
                // bounce, hence the max before the root.
                const float g = f - before - term / 2.0f;
                y = std::sqrt(std::max(bounce - g * g, 0.0f));
                break;
            }
            before += term;
        }
    }
    return flip ? 1.0f - y : y;
}

ProfileSection::ProfileSection() : ParamSetBase(msg::kSetBName) {}

void ProfileSection::define(ParamDef* parent, std::int32_t count, float first, float second) {
    defineGroup(parent, EffectKey::kSetBStart, EffectKey::kSetBEnd);
    slider(*this, count_, EffectKey::kSetBCount, 1.0f, 20.0f, float(count), 0, kShown);
    // Random values come from a narrower range than the 1 to 20 the slider allows.
    count_.setRandomRange(3.0f, 8.0f, 1.0f);
    slider(*this, first_, EffectKey::kSetBFirst, 0.0f, kSliderScale, first, 1, kShownDisplay);
    first_.setRandomRange(0.0f, kProfileMaxHeight, kProfileHeightStep);
    slider(*this, second_, EffectKey::kSetBSecond, 0.0f, kProfileMaxDecay, second, 1,
           kShownDisplay);
    second_.setRandomRange(kProfileDecayStart, kProfileMaxDecay, kProfileHeightStep);
}

ProfileSection::Snapshot ProfileSection::snapshot(CallContext& context) const {
    return {count_.intValue(context), first_.floatValue(context), second_.floatValue(context)};
}

std::unique_ptr<ProfileCurve> ProfileSection::value(CallContext& context) const {
    const Snapshot s = snapshot(context);
    return std::make_unique<ProfileCurve>(s.count, s.first / kSliderScale, s.second / kSliderScale);
}

void ProfileSection::apply(CallContext& context, const Snapshot& snapshot) const {
    count_.setFloatValueInt(context, snapshot.count);
    first_.setFloatValue(context, snapshot.first);
    second_.setFloatValue(context, snapshot.second);
}

// ---------------------------------------------------------------------------------------------
// Powers

float ShapeCurve::valueAt(float t, std::int32_t) const {
    // Reversing mirrors both time here and the result at the end, so the curve still runs from 0
    // to 1, and holdStart then lies at the end of t.
    const float x = v_.reverse ? 1.0f - t : t;
    // The lower bound keeps the division below valid when the two holds fill the whole range.
    const float span = std::max(1.0f - v_.holdStart - v_.holdEnd, kShapeSearchStep);
    // With holds 0.2 and 0.3, t 0.45 gives u 0.5; power 2 then makes y 0.75.
    const float u = std::clamp((x - v_.holdStart) / span, 0.0f, 1.0f);
    float y = 1.0f - std::pow(std::fabs(1.0f - u), v_.power);
    // Blends in a quarter circle by roundness: at u 0.5 the circle is about 0.866, so roundness
    // 0.5 turns 0.75 into about 0.808.
    if (v_.current)
        y = (1.0f - v_.roundness) * y +
            v_.roundness * std::sqrt(std::max(1.0f - (1.0f - u) * (1.0f - u), 0.0f));
    return v_.reverse ? 1.0f - y : y;
}

// Walks forward in fixed steps, so the answer can lie up to a step late. With large powers, float
// rounding makes the value 1 before the end hold begins.
float ShapeCurve::reachesOne() const {
    float x = 0.0f;
    while (x < 1.0f && valueAt(x, 0) < 1.0f)
        x += kShapeSearchStep;
    return std::min(x, 1.0f);
}

ShapeSection::ShapeSection() : ParamSetBase(msg::kSetCName) {}

void ShapeSection::define(ParamDef* parent, std::int32_t option, float first, float second,
                          float third, bool check, float fifth) {
    defineGroup(parent, EffectKey::kSetCStart, EffectKey::kSetCEnd);
    option_ = option;
    slider(*this, first_, EffectKey::kSetCFirst, 1.0f, kShapeMaxPower, first, 0, kShown);
    first_.setRandomRange(1.0f, kShapeSeedMaxPower, 1.0f);
    slider(*this, second_, EffectKey::kSetCSecond, 0.0f, kSliderScale, second, 1, kShownDisplay);
    second_.setRandomRange(kShapeSeedRoundStart, kShapeSeedRoundLimit, 1.0f);
    slider(*this, third_, EffectKey::kSetCThird, 0.0f, kSliderScale, third, 1, kShownDisplay);
    third_.setRandomRange(0.0f, kSliderScale, 0.1f);
    const ParamKey& checkKey = effectKey(EffectKey::kSetCCheck);
    check_.init(this, checkKey, checkKey.name(), check, kShown);
    addDependent(check_);
    // kShapeNoFifth leaves the fifth slider undefined; snapshot() then reports 0 for it and
    // apply() skips it.
    hasFifth_ = fifth != kShapeNoFifth;
    if (hasFifth_) {
        slider(*this, fifth_, EffectKey::kSetCFifth, 0.0f, kSliderScale, fifth, 1, kShown);
        fifth_.setRandomRange(0.0f, kSliderScale, 0.1f);
    }
}

ShapeSection::Snapshot ShapeSection::snapshot(CallContext& context) const {
    return {first_.floatValue(context), second_.floatValue(context), third_.floatValue(context),
            check_.boolValue(context), hasFifth_ ? fifth_.floatValue(context) : 0.0f};
}

std::unique_ptr<ShapeCurve> ShapeSection::value(CallContext& context) const {
    const Snapshot s = snapshot(context);
    ShapeCurve::Values v;
    v.power = s.first;
    v.roundness = s.second / kSliderScale;
    v.holdStart = s.third / kSliderScale;
    v.reverse = s.check;
    v.holdEnd = s.fifth / kSliderScale;
    v.option = option_;
    // Parameters older than 5.2.0 keep the plain power curve, without roundness.
    v.current = !(context.paramVersion() < kVersion5_2_0);
    return std::make_unique<ShapeCurve>(v);
}

void ShapeSection::apply(CallContext& context, const Snapshot& snapshot) const {
    first_.setFloatValue(context, snapshot.first);
    second_.setFloatValue(context, snapshot.second);
    third_.setFloatValue(context, snapshot.third);
    check_.setBoolValue(context, snapshot.check);
    if (hasFifth_)
        fifth_.setFloatValue(context, snapshot.fifth);
}

// ---------------------------------------------------------------------------------------------
// Two stages

BlendCurve::BlendCurve(const std::array<float, 8>& values, Version version)
    : v_(values), first_(values[0] * kSliderScale, values[1] * kSliderScale, 0.0f, 0.0f, version),
      second_(values[2] * kSliderScale, values[3] * kSliderScale, 0.0f, 0.0f, version) {}

float BlendCurve::valueAt(float t, std::int32_t) const {
    // The first stage fills 0..split and the second, run backwards and mirrored, fills the rest.
    // With split 0.4 and t 0.7 the second is evaluated at 0.5; a result of 0.25 gives 0.4 + 0.6 *
    // 0.75 = 0.85. A split of 1 has no second stage, which avoids dividing by zero.
    const float split = std::clamp(v_[4], 0.0f, 1.0f);
    float y;
    if (t < split)
        y = split * first_.evaluate(t / split);
    else if (split < 1.0f)
        y = split + (1.0f - split) * (1.0f - second_.evaluate(1.0f - (t - split) / (1.0f - split)));
    else
        y = 1.0f;
    // An exponent of 0 leaves y unchanged; the max keeps a negative t from making pow return NaN.
    return y * std::pow(std::max(t, 0.0f), v_[5]);
}

BlendSection::BlendSection() : ParamSetBase(msg::kSetDName) {}

void BlendSection::define(ParamDef* parent, const std::array<float, 6>& values) {
    defineGroup(parent, EffectKey::kSetDStart, EffectKey::kSetDEnd);
    static constexpr EffectKey kKeys[6] = {EffectKey::kSetDA1, EffectKey::kSetDA2,
                                           EffectKey::kSetDA3, EffectKey::kSetDA4,
                                           EffectKey::kSetDA5, EffectKey::kSetDA6};
    static constexpr float kLow[6] = {0.0f, 0.0f, 0.0f, 0.0f, kBlendLowest, kBlendLowest};
    static constexpr float kHigh[6] = {kSliderScale,   kSliderScale, kSliderScale,
                                       kBlendMaxPower, kSliderScale, kSliderScale};
    for (std::size_t i = 0; i < a_.size(); ++i)
        slider(*this, a_[i], kKeys[i], kLow[i], kHigh[i], values[i], 1, kShown);
}

BlendSection::Snapshot BlendSection::snapshotOf(const std::array<float, 6>& a) {
    const float c = a[2];
    // Length of the second stage relative to the first. At c 0 it is infinite and a / k gives 0;
    // at c kSliderScale it is 0 and k * a gives 0. The branches stay finite at both ends only
    // while the swap limit lies between them.
    const float k = (kSliderScale - c) / c;
    const bool swap = c >= kBlendSwapLimit;
    // The first stage's pair, the second stage's pair, then the remaining sliders. With c at a
    // quarter of kSliderScale k is 3, and on the lower branch sliders 30 and 60 give 60, 30, 10,
    // 20.
    return {swap ? k * a[1] : a[1],
            swap ? k * a[0] : a[0],
            swap ? a[0] : a[0] / k,
            swap ? a[1] : a[1] / k,
            c,
            a[3],
            a[4],
            a[5]};
}

// Undoes snapshotOf by picking the pair it copied unscaled, so the sliders come back without
// rounding. The limit must be the same in both.
std::array<float, 6> BlendSection::valuesOf(const Snapshot& s) {
    const float c = s[4];
    // Below the split the snapshot holds the first pair in reverse order.
    if (c < kBlendSwapLimit)
        return {s[1], s[0], c, s[5], s[6], s[7]};
    return {s[2], s[3], c, s[5], s[6], s[7]};
}

BlendSection::Snapshot BlendSection::snapshot(CallContext& context) const {
    std::array<float, 6> values{};
    for (std::size_t i = 0; i < a_.size(); ++i)
        values[i] = a_[i].floatValue(context);
    return snapshotOf(values);
}

std::unique_ptr<BlendCurve> BlendSection::value(CallContext& context) const {
    const Snapshot s = snapshot(context);
    // s[5] is an exponent, not a share of the slider's range, so it is not divided.
    const std::array<float, 8> v = {s[0] / kSliderScale, s[1] / kSliderScale, s[2] / kSliderScale,
                                    s[3] / kSliderScale, s[4] / kSliderScale, s[5],
                                    s[6] / kSliderScale, s[7] / kSliderScale};
    return std::make_unique<BlendCurve>(v, context.paramVersion());
}

void BlendSection::apply(CallContext& context, const Snapshot& snapshot) const {
    const std::array<float, 6> values = valuesOf(snapshot);
    for (std::size_t i = 0; i < a_.size(); ++i)
        a_[i].setFloatValue(context, values[i]);
}

} // namespace me
