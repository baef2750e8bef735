#pragma once

// The extra timing parameters of an effect: where in the layer its animation starts and how
// long it lasts. The legacy form gives an offset and a gain of the time instead.

#include "params/float_param.h"
#include "params/param_kinds.h"
#include "params/param_ui_rules.h"

namespace me {

class TimingGroup : public GroupParam {
public:
    enum Unit : std::int32_t { kSeconds = 0, kFrames = 1 };
    // In host time units, as the render's times are.
    struct Values {
        bool trimSet = false;
        double trim = 0.0;
        bool lengthSet = false;
        double length = 0.0;
    };

    void define(ParamDef* parent, ParamUiRules& rules);
    bool defined() const { return defined_; }
    // rate: host time units per second.
    Values values(CallContext& context, double rate) const;

    // The state rules of the four sliders: each unit's pair shows only for that unit, and a
    // length is enabled only while a fixed length is asked for.
    static std::int32_t startSecondsRule(std::int32_t unit);
    static std::int32_t startFramesRule(std::int32_t unit);
    static std::int32_t lengthSecondsRule(std::int32_t unit, bool useLength);
    static std::int32_t lengthFramesRule(std::int32_t unit, bool useLength);

private:
    ChoiceListParam unit_;
    FloatParam startSeconds_;
    FloatParam lengthSeconds_;
    FloatParam startFrames_;
    FloatParam lengthFrames_;
    CheckboxParam useLength_;
    bool defined_ = false;
};

class LegacyTimingGroup {
public:
    static constexpr float kScale = 100.0f; // sliders in percent
    struct Values {
        float offset = 0.0f;
        float gain = 1.0f;
    };

    // Own keys, or the two given ones.
    void define(ParamDef* parent, const ParamKey& offsetKey, const ParamKey& gainKey);
    bool defined() const { return defined_; }
    Values values(CallContext& context) const;

private:
    FloatParam offset_;
    FloatParam gain_;
    bool defined_ = false;
};

} // namespace me
