#pragma once

// An integer slider (host type 1). An internal one keeps its value in the plug-in.

#include "params/param_def.h"

#include <cstdint>
#include <string_view>

namespace me {

class IntParam : public ParamDef {
public:
    IntParam() = default;
    // Both ranges are [minimum, maximum]; the stored value starts at the default.
    void init(ParamDef* parent, const ParamKey& key, std::string_view name, std::int32_t minimum,
              std::int32_t maximum, std::int32_t value, std::int32_t flags);

    std::int32_t minimum() const { return low_; }
    std::int32_t maximum() const { return high_; }
    std::int32_t defaultValue() const { return default_; }
    std::int32_t storedValue() const { return stored_; }

    std::int32_t value(CallContext& context) const;
    // Into this call's copy of the record: command-entry calls of a host parameter only.
    void writeValue(CallContext& context, std::int32_t value) const;
    void writeStored(CallContext& context) const { writeValue(context, stored_); }
    void writeZero(CallContext& context) const { writeValue(context, 0); }
    // A value drawn for (seed, this parameter's index) over the first range, in calls that may
    // write.
    void randomize(CallContext& context, std::int32_t seed) const;

    void applyDefault(CallContext& context) override { writeValue(context, default_); }
    void applyResetValue(CallContext& context) override { writeValue(context, default_); }
    void addToHost(CallContext& context) override;

private:
    std::int32_t low_ = 0;
    std::int32_t high_ = 0;
    std::int32_t secondLow_ = 0;
    std::int32_t secondHigh_ = 0;
    std::int32_t default_ = 0;
    std::int32_t stored_ = 0;
};

} // namespace me
