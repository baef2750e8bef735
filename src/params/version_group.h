#pragma once

// The hidden group that records which version of the parameter set a project was saved with,
// and upgrades projects saved before the version parameter existed: their legacy parameter says
// which older layout they have.

#include "params/float_param.h"
#include "params/int_param.h"
#include "params/param_kinds.h"
#include "runtime/values/version.h"

namespace me {

class ParamVersionGroup : public GroupParam {
public:
    // The legacy float of the float variant: below kLegacyMark a project is older than the
    // version parameter, below kLegacyOldest it is older than 3.6.3.
    static constexpr float kLegacyFloatDone = 1.0f;
    static constexpr float kLegacyMark = 1.0f;
    static constexpr float kLegacyOldest = 0.5f;
    static constexpr std::int32_t kLegacyIntDone = 99;

    struct Keys {
        ParamKey start;
        ParamKey end;
        ParamKey version;
        ParamKey legacy;
    };

    ParamVersionGroup() = default;

    void define(ParamDef* parent, Version current, const Keys& keys, bool migrationEnabled,
                bool legacyVariant);

    bool migrationEnabled() const { return migration_; }
    bool legacyVariant() const { return legacyVariant_; }
    FloatParam& versionParam() { return version_; }
    IntParam& legacyInt() { return legacyInt_; }
    FloatParam& legacyFloat() { return legacyFloat_; }

    // The project's parameter-set version, upgraded (and written back, in calls that may write)
    // when the project predates the version parameter.
    Version currentVersion(CallContext& context);
    void writeCurrentVersion(CallContext& context) const { writeVersion(context, current_); }
    void writeVersion(CallContext& context, Version version) const;

private:
    FloatParam version_;
    bool migration_ = false;
    bool legacyVariant_ = false;
    IntParam legacyInt_;
    FloatParam legacyFloat_;
    Version current_;
};

} // namespace me
