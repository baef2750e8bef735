#pragma once

// The value of a parameter for one call, by its host index: from the host's records in
// command-entry calls, from the values asked of the host in callback calls. A parameter without
// a value for the call (no index, no record, no cached value) answers its default.

#include <cstdint>

namespace me {

class CallContext;

bool paramBool(CallContext& context, std::int32_t hostIndex, bool defaultValue);
// 0-based item, clamped to 0 .. count - 1 (host records hold it 1-based).
std::int32_t paramChoice(CallContext& context, std::int32_t hostIndex, std::int32_t count,
                         std::int32_t defaultItem);
float paramFloat(CallContext& context, std::int32_t hostIndex, float defaultValue);
// The float value rounded to the nearest whole number; NaN answers the default and values
// beyond the i32 range are clamped.
std::int32_t paramInt(CallContext& context, std::int32_t hostIndex, std::int32_t defaultValue);

// Writes into this call's copy of the record (command-entry calls only; otherwise nothing).
// The copy reaches the host after the command when the table is writable or its UI may change.
void setParamBool(CallContext& context, std::int32_t hostIndex, bool value);
void setParamChoice(CallContext& context, std::int32_t hostIndex, std::int32_t item);
void setParamFloat(CallContext& context, std::int32_t hostIndex, double value);

} // namespace me
