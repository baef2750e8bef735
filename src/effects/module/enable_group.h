#pragma once

#include "params/float_param.h"
#include "params/param_kinds.h"
#include "params/param_ui_rules.h"

namespace me {

// The module effect's blur of its input before the zoom: a switch and an amount.
class EnableGroup : public GroupParam {
public:
    struct Reading {
        bool enabled = false;
        float amount = 0.0f; // the slider over the slider scale
    };

    void define(ParamDef* parent, ParamUiRules& rules);
    Reading read(CallContext& context) const;

private:
    CheckboxParam enabled_;
    FloatParam amount_;
};

} // namespace me
