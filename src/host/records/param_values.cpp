/*
 * Reads and writes parameter values by host index. Each read picks its source from the kind of
 * call: the record table in a command-entry call, otherwise the parameter cache; paramInt() builds
 * on paramFloat() and so follows the same path. The setters share one gate, writableFor(), and do
 * nothing when it yields no record.
 */
#include "host/records/param_values.h"

#include "host/call_context.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace me {

namespace {

ParamRecordView commandRecord(CallContext& context, std::int32_t hostIndex) {
    return context.paramTable().record(hostIndex);
}

} // namespace

bool paramBool(CallContext& context, std::int32_t hostIndex, bool defaultValue) {
    // A negative index, such as the -1 that ParamRegistry::indexOf() answers for a key without
    // one, reaches neither the table nor the cache.
    if (hostIndex < 0)
        return defaultValue;
    if (context.fromCommandEntry()) {
        const ParamRecordView record = commandRecord(context, hostIndex);
        return record.valid() ? record.get<std::int32_t>(abi::param::kValue) != 0 : defaultValue;
    }
    const auto value = context.paramCache().value(context, hostIndex);
    return value ? value->boolValue() : defaultValue;
}

std::int32_t paramChoice(CallContext& context, std::int32_t hostIndex, std::int32_t count,
                         std::int32_t defaultItem) {
    // Keeps the upper bound at 0 or above for a count of 0 or less; std::clamp is undefined when
    // its bounds are reversed.
    const std::int32_t last = std::max(count - 1, 0);
    std::int32_t item = defaultItem;
    if (hostIndex >= 0) {
        if (context.fromCommandEntry()) {
            const ParamRecordView record = commandRecord(context, hostIndex);
            // Capped while still 1-based, then shifted: with count 3, a stored 5 becomes 3 and
            // then item 2, and a stored 0 becomes -1, which the final clamp lifts to 0.
            if (record.valid())
                item = std::min(record.get<std::int32_t>(abi::param::kValue), count) - 1;
        } else if (const auto value = context.paramCache().value(context, hostIndex)) {
            // The cached value is taken as 0-based, so nothing is subtracted here.
            item = value->intValue();
        }
    }
    // Covers defaultItem too, so a default outside the list is also brought into range.
    return std::clamp(item, 0, last);
}

float paramFloat(CallContext& context, std::int32_t hostIndex, float defaultValue) {
    if (hostIndex < 0)
        return defaultValue;
    if (context.fromCommandEntry()) {
        const ParamRecordView record = commandRecord(context, hostIndex);
        return record.valid() ? float(record.get<double>(abi::param::kValue)) : defaultValue;
    }
    const auto value = context.paramCache().value(context, hostIndex);
    return value ? float(value->doubleValue()) : defaultValue;
}

std::int32_t paramInt(CallContext& context, std::int32_t hostIndex, std::int32_t defaultValue) {
    const float value = paramFloat(context, hostIndex, float(defaultValue));
    // NaN would fail both range checks below and reach the integer cast, which is undefined for
    // it.
    if (std::isnan(value))
        return defaultValue;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double rounded = std::round(double(value));
    // Both limits are exact as doubles, and they are tested before the cast because casting an
    // out-of-range value is undefined. Infinities end at the limits as well.
    if (rounded <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (rounded >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(rounded);
}

namespace {

HostParamRecord* writableFor(CallContext& context, std::int32_t hostIndex) {
    if (!context.fromCommandEntry() || !context.isHostCall() || hostIndex < 0)
        return nullptr;
    return context.paramTable().writableRecord(hostIndex);
}

} // namespace

void setParamBool(CallContext& context, std::int32_t hostIndex, bool value) {
    if (HostParamRecord* record = writableFor(context, hostIndex))
        record->set<std::int32_t>(abi::param::kValue, value ? 1 : 0);
}

void setParamChoice(CallContext& context, std::int32_t hostIndex, std::int32_t item) {
    // Back to the 1-based form of the record: item 0 is stored as 1. The item is not range-checked
    // here.
    if (HostParamRecord* record = writableFor(context, hostIndex))
        record->set<std::int32_t>(abi::param::kValue, item + 1);
}

void setParamFloat(CallContext& context, std::int32_t hostIndex, double value) {
    if (HostParamRecord* record = writableFor(context, hostIndex))
        record->set<double>(abi::param::kValue, value);
}

} // namespace me
