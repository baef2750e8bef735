/*
 * Builds a group of a switch and an amount slider, and reads both for one call. define has to run
 * before read, because read asks the parameters that define initialises.
 */
#include "effects/module/enable_group.h"

#include "effects/effect_param_keys.h"
#include "effects/module/module_constants.h"

namespace me {

void EnableGroup::define(ParamDef* parent, ParamUiRules& rules) {
    const ParamKey& start = effectKey(EffectKey::kEnableStart);
    GroupParam::init(parent, start, effectKey(EffectKey::kEnableEnd), start.name(), false,
                     param_flag::kKeepOnReset);
    const ParamKey& check = effectKey(EffectKey::kEnableCheck);
    enabled_.init(this, check, check.name(), false, param_flag::kNotSeeded);
    const ParamKey& amount = effectKey(EffectKey::kEnableAmount);
    amount_.init(this, amount, amount.name(), 0.0f, module::kSliderScale, 0.0f, 1,
                 param_flag::kNotSeeded | param_flag::kDisplay);
    // On the amount, not the group: a disabled group would disable its own switch.
    rules.setStateRule(amount_, [this](const Version&, CallContext& context) {
        return enabled_.boolValue(context) ? ui_state::kEnable : ui_state::kDisable;
    });
}

// A slider at 50 is returned as 0.5. The amount is filled in even while the switch is off, so a
// caller has to test enabled before using it.
EnableGroup::Reading EnableGroup::read(CallContext& context) const {
    return {enabled_.boolValue(context), amount_.floatValue(context) / module::kSliderScale};
}

} // namespace me
