#pragma once

// The shader probe's parameters: whether the GPU programs report their values for one pixel,
// and which pixel. They are internal: the host never sees them.

#include "params/param_kinds.h"
#include "params/param_ui_rules.h"
#include "params/point_param.h"

#include <utility>

namespace me {

class ProbeGroup : public GroupParam {
public:
    void define(ParamEffect& effect, ParamDef* parent, ParamUiRules& rules);

    bool enabled(CallContext& context) const { return enabled_.boolValue(context); }
    PointF point(CallContext& context) const { return position_.pointValue(context); }
    // The point in pixels of a frame downsampled by the two factors, rounded halves away from
    // zero.
    std::pair<std::int32_t, std::int32_t> position(CallContext& context, float factorX,
                                                   float factorY) const;

    // The scale and step of the point's two coordinates.
    static constexpr float kScale = 1.0f;
    static constexpr float kStep = 0.001f;

private:
    CheckboxParam enabled_;
    ChoiceListParam mode_;
    PointParam position_;
};

} // namespace me
