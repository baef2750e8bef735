/*
 * Describes sliders whose definition stays in the object while their current value lives with the
 * host. The init variants all lead to initRange, and addToHost turns the stored definition into
 * one host record. Defaults, resets and seeded values are all written through setFloatValue, so
 * its clamp covers them. Internal sliders have no record: reads give the default and writes do
 * nothing. init must come before setRandomRange or the reference setters, as it overwrites the
 * seeded bounds and the reset value.
 */
#include "params/float_param.h"

#include "host/call_context.h"
#include "host/records/param_values.h"
#include "params/seeded_uniform.h"
#include "runtime/values/saturating_cast.h"

#include <cmath>

namespace me {

namespace {

// Goes into each float record as it is; seedStep_ applies to seeded draws alone.
constexpr float kHostStep = 0.05f;

} // namespace

// A range of 5 to 20 gives 5, -20 to -5 gives -5, and -10 to 10 gives 0.
float zeroInRange(float minimum, float maximum) {
    if (maximum < 0.0f)
        return maximum;
    if (minimum > 0.0f)
        return minimum;
    return 0.0f;
}

FloatParam::FloatParam(std::uint32_t kindCode) : kindCode_(kindCode) {
    setOwnRange(true);
}

void FloatParam::init(ParamDef* parent, const ParamKey& key, std::string_view name, float minimum,
                      float maximum, float value, std::int32_t precision, std::int32_t flags) {
    initRange(parent, key, name, minimum, maximum, value, value, precision, flags);
}

// value is the default that reads fall back to and applyDefault writes; hostValue is what the
// record starts with.
void FloatParam::initRange(ParamDef* parent, const ParamKey& key, std::string_view name,
                           float minimum, float maximum, float value, float hostValue,
                           std::int32_t precision, std::int32_t flags) {
    ParamDef::init(key, kindCode_, flags, name, parent);
    defaultValue_ = value;
    hostValue_ = hostValue;
    displayFlag_ = (flags & param_flag::kDisplay) != 0;
    minimum_ = minimum;
    maximum_ = maximum;
    seedMin_ = minimum;
    seedMax_ = maximum;
    resetValue_ = zeroInRange(minimum, maximum);
    precision_ = precision;
}

void FloatParam::initFromInts(ParamDef* parent, const ParamKey& key, std::string_view name,
                              std::int32_t minimum, std::int32_t maximum, std::int32_t value,
                              std::int32_t flags) {
    initRangeFromInts(parent, key, name, minimum, maximum, value, value, flags);
}

void FloatParam::initRangeFromInts(ParamDef* parent, const ParamKey& key, std::string_view name,
                                   std::int32_t minimum, std::int32_t maximum, std::int32_t value,
                                   std::int32_t hostValue, std::int32_t flags) {
    // Beyond 16777216 not every whole number fits a float: 16777217 becomes 16777216.
    initRange(parent, key, name, float(minimum), float(maximum), float(value), float(hostValue), 0,
              flags);
}

void FloatParam::setRandomRange(CallContext& context, float lowest, float highest, float step) {
    if (!isParamSetup(context))
        return;
    seedMin_ = lowest;
    seedMax_ = highest;
    seedStep_ = step;
    setOwnRange(true);
}

void FloatParam::setRandomRangeInts(CallContext& context, std::int32_t lowest, std::int32_t highest,
                                    std::int32_t step) {
    setRandomRange(context, float(lowest), float(highest), float(step));
}

float FloatParam::floatValue(CallContext& context) const {
    return isInternal() ? defaultValue_ : paramFloat(context, hostIndex(), defaultValue_);
}

std::int32_t FloatParam::intValue(CallContext& context) const {
    const auto fallback = saturatingCast<std::int32_t>(std::round(defaultValue_));
    return isInternal() ? fallback : paramInt(context, hostIndex(), fallback);
}

void FloatParam::setFloatValue(CallContext& context, float value) const {
    if (isInternal())
        return;
    // With minimum_ above maximum_ the second test wins: for 10 and 5, an input of 7 is raised to
    // 10, then cut to 5.
    if (value < minimum_)
        value = minimum_;
    if (value > maximum_)
        value = maximum_;
    setParamFloat(context, hostIndex(), double(value));
}

void FloatParam::setFloatValueInt(CallContext& context, std::int32_t value) const {
    setFloatValue(context, float(value));
}

void FloatParam::applySeededValue(CallContext& context, std::int32_t seed,
                                  const ParamValue& value) {
    // A supplied value is used only if its type matches the kind: integer for whole sliders, float
    // for the others. A float 3.7 handed to a whole slider is ignored and a value is drawn
    // instead.
    const bool whole = kindCode_ == param_kind::kWholeFloat;
    if (!whole && value.type() == ParamValue::kFloat) {
        setFloatValue(context, value.floatValue());
        return;
    }
    if (whole && value.type() == ParamValue::kInteger) {
        setFloatValueInt(context, value.intValue());
        return;
    }
    // The key's index goes into the draw beside the seed. Rounding precedes the clamp in
    // setFloatValue, so a draw of 7.6 becomes 8 and is then held within the slider's range.
    const float drawn = seededUniform(seedMin_, seedMax_, seed, key().index(), 0, seedStep_);
    setFloatValue(context, whole ? std::round(drawn) : drawn);
}

void FloatParam::applyDefault(CallContext& context) {
    setFloatValue(context, defaultValue_);
}

void FloatParam::applyResetValue(CallContext& context) {
    setFloatValue(context, resetValue_);
}

void FloatParam::addToHost(CallContext& context) {
    if (isInternal())
        return;
    using namespace abi::param;
    HostParamRecord& record = addRecord(context, kTypeFloat, key());
    record.set<double>(kValue, double(hostValue_));
    record.set<float>(kFloatMin, minimum_);
    record.set<float>(kFloatMin2, minimum_);
    record.set<float>(kFloatMax, maximum_);
    record.set<float>(kFloatMax2, maximum_);
    record.set<float>(kFloatDefault, defaultValue_);
    record.set<std::int16_t>(kFloatPrecision, std::int16_t(precision_));
    record.set<std::int16_t>(kFloatDisplay, displayFlag_ ? 1 : 0);
    record.set<float>(kFloatStep, kHostStep);
    // A default of 50 with a host value of 80 sets the flag; init and initFromInts pass one value
    // for both.
    if (!(hostValue_ == defaultValue_))
        record.orFlags(kFlags, kFlagNotDefault);
}

} // namespace me
