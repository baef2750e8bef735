/*
 * Sets up the probe's switch, mode list and position inside one group, and turns the position into
 * whole pixels. The define call must come before the values are read, because it initialises the
 * parameters.
 */
#include "effects/probe_group.h"

#include "effects/effect_param_keys.h"
#include "messages/effect_params.h"
#include "runtime/text/localized_text.h"

#include <cmath>

namespace me {

namespace {

constexpr std::int32_t kProbeFlags = param_flag::kNotSeeded | param_flag::kInternal;

} // namespace

void ProbeGroup::define(ParamEffect& effect, ParamDef* parent, ParamUiRules& rules) {
    const ParamKey& start = effectKey(EffectKey::kProbeStart);
    GroupParam::init(parent, start, effectKey(EffectKey::kProbeEnd), start.name(), true,
                     kProbeFlags);
    const ParamKey& enabledKey = effectKey(EffectKey::kProbeEnabled);
    enabled_.init(this, enabledKey, enabledKey.name(), false, kProbeFlags);
    const ParamKey& modeKey = effectKey(EffectKey::kProbeMode);
    mode_.init(this, modeKey, modeKey.name(), LocalizedText(msg::kProbeModeItems).text(), 0,
               kProbeFlags);
    const ParamKey& pointKey = effectKey(EffectKey::kProbePosition);
    position_.init(&effect, this, pointKey, pointKey.name(), {0.5f, 0.5f}, 0, kProbeFlags);
    // The rule keeps this group's address, so the group must stay in place for as long as the
    // rules can call it.
    rules.setStateRule(*this, [this](const Version&, CallContext& context) {
        return enabled(context) ? ui_state::kEnable : ui_state::kDisable;
    });
}

std::pair<std::int32_t, std::int32_t> ProbeGroup::position(CallContext& context, float factorX,
                                                           float factorY) const {
    const PointF p = point(context);
    // A coordinate of 0.5 with a factor of 1281 gives 640.5, which lround turns into 641.
    return {std::int32_t(std::lround(p.x * factorX)), std::int32_t(std::lround(p.y * factorY))};
}

} // namespace me
