#pragma once

#include "params/param_effect.h"
#include "params/param_kinds.h"

namespace me {

// A button that puts every parameter of its group back to its reset value, except those marked
// to keep theirs.
class ResetSection final : public ButtonParam, public ParamChangedObserver {
public:
    void define(ParamEffect& effect, ParamDef* parent, const ParamKey& key, std::string_view name,
                std::string_view label);
    void paramChanged(CallContext& context, const ParamKey& key) override;
    // The reset itself, over the descendants of group.
    static void resetGroup(CallContext& context, const ParamDef& group);
};

} // namespace me
