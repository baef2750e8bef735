/*
 * Resets the group around a button when that button is pressed, which it learns through the
 * observer connected in define.
 */
#include "effects/module/reset_section.h"

namespace me {

void ResetSection::define(ParamEffect& effect, ParamDef* parent, const ParamKey& key,
                          std::string_view name, std::string_view label) {
    init(parent, key, name, label, 0);
    effect.paramChangedObservers.connect(*this, 2);
}

void ResetSection::paramChanged(CallContext& context, const ParamKey& key) {
    if (key == this->key() && parent())
        resetGroup(context, *parent());
}

void ResetSection::resetGroup(CallContext& context, const ParamDef& group) {
    for (ParamDef* child : group.children()) {
        if (!(child->flags() & param_flag::kKeepOnReset))
            child->applyResetValue(context);
        // Descends even below a child marked to keep its value, so the mark covers that one
        // parameter and not its descendants.
        resetGroup(context, *child);
    }
}

} // namespace me
