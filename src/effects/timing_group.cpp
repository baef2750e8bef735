/*
 * Builds the sliders that say where an effect's animation starts and how long it lasts, and
 * converts their settings to numbers. A choice of seconds or frames decides which pair of sliders
 * is shown and which pair is read. State rules look that choice up again in the context of the
 * call, so the two stay in step. Until define has run, values returns its defaults. The legacy
 * form works the same way with two percent sliders and no rules.
 */
#include "effects/timing_group.h"

#include "effects/effect_param_keys.h"
#include "messages/effect_params.h"
#include "runtime/text/localized_text.h"

#include <cmath>

namespace me {

namespace {

constexpr float kLongest = 36000.0f; // seconds, and frames times the slider's range

const char* nameOf(EffectKey which) {
    return effectKey(which).name();
}

} // namespace

// The rules capture this, so the group must stay at the same address for as long as they can be
// called.
void TimingGroup::define(ParamDef* parent, ParamUiRules& rules) {
    GroupParam::init(parent, effectKey(EffectKey::kTimingStart), effectKey(EffectKey::kTimingEnd),
                     nameOf(EffectKey::kTimingStart), true, 0);
    unit_.init(this, effectKey(EffectKey::kTimingUnit), nameOf(EffectKey::kTimingUnit),
               LocalizedText(msg::kTimingUnitItems).text(), kSeconds, param_flag::kNotSeeded);
    startSeconds_.init(this, effectKey(EffectKey::kTimingStartSeconds),
                       nameOf(EffectKey::kTimingStartSeconds), 0.0f, kLongest, 0.0f, 2,
                       param_flag::kNotSeeded);
    lengthSeconds_.init(this, effectKey(EffectKey::kTimingLengthSeconds),
                        nameOf(EffectKey::kTimingLengthSeconds), 0.0f, kLongest, 1.0f, 2,
                        param_flag::kNotSeeded);
    startFrames_.init(this, effectKey(EffectKey::kTimingStartFrames),
                      nameOf(EffectKey::kTimingStartFrames), 0.0f, kLongest, 0.0f, 0,
                      param_flag::kNotSeeded);
    lengthFrames_.init(this, effectKey(EffectKey::kTimingLengthFrames),
                       nameOf(EffectKey::kTimingLengthFrames), 0.0f, kLongest, 25.0f, 0,
                       param_flag::kNotSeeded);
    useLength_.init(this, effectKey(EffectKey::kTimingUseLength),
                    nameOf(EffectKey::kTimingUseLength), false, param_flag::kNotSeeded);
    rules.setStateRule(startSeconds_, [this](const Version&, CallContext& context) {
        return startSecondsRule(unit_.choiceIndex(context));
    });
    rules.setStateRule(startFrames_, [this](const Version&, CallContext& context) {
        return startFramesRule(unit_.choiceIndex(context));
    });
    rules.setStateRule(lengthSeconds_, [this](const Version&, CallContext& context) {
        return lengthSecondsRule(unit_.choiceIndex(context), useLength_.boolValue(context));
    });
    rules.setStateRule(lengthFrames_, [this](const Version&, CallContext& context) {
        return lengthFramesRule(unit_.choiceIndex(context), useLength_.boolValue(context));
    });
    defined_ = true;
}

std::int32_t TimingGroup::startSecondsRule(std::int32_t unit) {
    return unit != kSeconds ? 2 : 1;
}
std::int32_t TimingGroup::startFramesRule(std::int32_t unit) {
    return unit == kFrames ? 1 : 2;
}
// The unit adds 1 when it matches and 2 when not; a fixed length adds 4 when asked for and 8 when
// not. Seconds with a fixed length give 6 + 0 - 1 = 5, frames without one 6 + 4 - 0 = 10.
std::int32_t TimingGroup::lengthSecondsRule(std::int32_t unit, bool useLength) {
    return 6 + 4 * (useLength ? 0 : 1) - (unit == kSeconds ? 1 : 0);
}
std::int32_t TimingGroup::lengthFramesRule(std::int32_t unit, bool useLength) {
    // Mirrors the seconds rule: seconds without a fixed length give 5 + (1 | 4) = 10.
    return 5 + ((unit != kFrames ? 1 : 0) | (useLength ? 0 : 4));
}

TimingGroup::Values TimingGroup::values(CallContext& context, double rate) const {
    Values out;
    if (!defined_)
        return out;
    out.lengthSet = useLength_.boolValue(context);
    if (unit_.choiceIndex(context) == kSeconds) {
        const double start = startSeconds_.floatValue(context);
        // Tested before rounding: 0.01 s at a rate of 25 counts as set although its trim rounds to
        // 0.
        out.trimSet = start != 0.0;
        out.trim = out.trimSet ? std::round(start * rate) : 0.0;
        // Filled in even when lengthSet is false. At a rate of 25, 1.5 s is 37.5 and rounds to 38.
        out.length = std::round(double(lengthSeconds_.floatValue(context)) * rate);
    } else {
        // Frames count as host time units, so the rate plays no part here.
        out.trim = std::round(double(startFrames_.floatValue(context)));
        out.trimSet = out.trim != 0.0;
        out.length = std::round(double(lengthFrames_.floatValue(context)));
    }
    return out;
}

void LegacyTimingGroup::define(ParamDef* parent, const ParamKey& offsetKey,
                               const ParamKey& gainKey) {
    offset_.init(parent, offsetKey, offsetKey.name() ? offsetKey.name() : "", -kScale, kScale, 0.0f,
                 1, param_flag::kNotSeeded);
    gain_.init(parent, gainKey, gainKey.name() ? gainKey.name() : "", 0.0f, 10.0f * kScale, kScale,
               1, param_flag::kNotSeeded);
    defined_ = true;
}

LegacyTimingGroup::Values LegacyTimingGroup::values(CallContext& context) const {
    if (!defined_)
        return {};
    // The slider defaults of 0 and 100 become 0 and 1, the same as before define.
    return {offset_.floatValue(context) / kScale, gain_.floatValue(context) / kScale};
}

} // namespace me
