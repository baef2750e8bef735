#pragma once

// Sliders: continuous values (kind 15) and whole numbers (kind 16). Both are float sliders for
// the host and keep f32 values inside the plug-in; whole numbers differ in how their reads and
// seeded values are rounded.

#include "params/param_def.h"

#include <cstdint>
#include <string_view>

namespace me {

class FloatParam : public ParamDef {
public:
    explicit FloatParam(std::uint32_t kindCode = param_kind::kFloat);

    void init(ParamDef* parent, const ParamKey& key, std::string_view name, float minimum,
              float maximum, float value, std::int32_t precision, std::int32_t flags);
    void initRange(ParamDef* parent, const ParamKey& key, std::string_view name, float minimum,
                   float maximum, float value, float hostValue, std::int32_t precision,
                   std::int32_t flags);
    void initFromInts(ParamDef* parent, const ParamKey& key, std::string_view name,
                      std::int32_t minimum, std::int32_t maximum, std::int32_t value,
                      std::int32_t flags);
    void initRangeFromInts(ParamDef* parent, const ParamKey& key, std::string_view name,
                           std::int32_t minimum, std::int32_t maximum, std::int32_t value,
                           std::int32_t hostValue, std::int32_t flags);

    // The value of applyResetValue.
    void setReferenceValue(float value) { resetValue_ = value; }
    void setReferenceValueInt(std::int32_t value) { resetValue_ = float(value); }
    // The seeded range; applied only during parameter set-up.
    void setRandomRange(CallContext& context, float lowest, float highest, float step);
    void setRandomRangeInts(CallContext& context, std::int32_t lowest, std::int32_t highest,
                            std::int32_t step);
    // The same in the call that the thread serves.
    void setRandomRange(float lowest, float highest, float step) {
        setRandomRange(threadCallContext(), lowest, highest, step);
    }
    void setRandomRangeInts(std::int32_t lowest, std::int32_t highest, std::int32_t step) {
        setRandomRangeInts(threadCallContext(), lowest, highest, step);
    }

    std::uint32_t kindCode() const { return kindCode_; }
    float minimum() const { return minimum_; }
    float maximum() const { return maximum_; }
    float defaultValue() const { return defaultValue_; }
    float hostValue() const { return hostValue_; }
    float resetValue() const { return resetValue_; }
    std::int32_t precision() const { return precision_; }
    bool displayFlag() const { return displayFlag_; }
    float seedMin() const { return seedMin_; }
    float seedMax() const { return seedMax_; }
    float seedStep() const { return seedStep_; }

    float floatValue(CallContext& context) const;
    // The value rounded to the nearest whole number, halves away from zero; a NaN reads as the
    // rounded default and values beyond the i32 range saturate.
    std::int32_t intValue(CallContext& context) const;
    // Clamped to [minimum, maximum] (a NaN stays NaN); command-entry calls only.
    void setFloatValue(CallContext& context, float value) const;
    void setFloatValueInt(CallContext& context, std::int32_t value) const;

    void applySeededValue(CallContext& context, std::int32_t seed,
                          const ParamValue& value) override;
    void applyDefault(CallContext& context) override;
    void applyResetValue(CallContext& context) override;
    void addToHost(CallContext& context) override;

private:
    float seedMin_ = 0.0f;
    float seedMax_ = 0.0f;
    float seedStep_ = 0.1f;
    std::uint32_t kindCode_;
    bool displayFlag_ = false;
    float minimum_ = 0.0f;
    float maximum_ = 0.0f;
    float defaultValue_ = 0.0f;
    float hostValue_ = 0.0f;
    float resetValue_ = 0.0f;
    std::int32_t precision_ = 0;
};

// 0 clamped into [minimum, maximum]: the default reset value of a slider.
float zeroInRange(float minimum, float maximum);

} // namespace me
