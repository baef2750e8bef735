/*
 * Keeps a version in a hidden parameter and works out what to report when it is below 3.7.0.
 * define sets up that parameter and, with migration on, one legacy parameter as a float or an
 * integer. currentVersion consults both and, where writing is possible, stores its finding so that
 * later reads need no migration.
 */
#include "params/version_group.h"

#include "host/call_context.h"
#include "registration/release_versions.h"

namespace me {

namespace {

// Hidden, disabled and kept when reset values are applied.
constexpr std::int32_t kHiddenFlags =
    param_flag::kHidden | param_flag::kDisabled | param_flag::kKeepOnReset;

// A string_view must not be built from a null pointer, so a key without a name gives an empty
// view.
std::string_view nameOf(const ParamKey& key) {
    return key.name() ? std::string_view(key.name()) : std::string_view();
}

} // namespace

void ParamVersionGroup::define(ParamDef* parent, Version current, const Keys& keys,
                               bool migrationEnabled, bool legacyVariant) {
    GroupParam::init(parent, keys.start, keys.end, nameOf(keys.start), false, kHiddenFlags);
    current_ = current;
    migration_ = migrationEnabled;
    legacyVariant_ = legacyVariant;
    version_.init(this, keys.version, nameOf(keys.version), kZeroVersion.sortKey(),
                  kMaxVersion.sortKey(), kCurrentVersion.sortKey(), 0, kHiddenFlags);
    if (!migrationEnabled)
        return;
    // Only one legacy parameter is initialised, so currentVersion must branch on the same flag.
    if (legacyVariant)
        legacyFloat_.init(this, keys.legacy, nameOf(keys.legacy), 0.0f, kLegacyFloatDone,
                          kLegacyFloatDone, 2, kHiddenFlags);
    else
        legacyInt_.init(this, keys.legacy, nameOf(keys.legacy), 0, kLegacyIntDone, kLegacyIntDone,
                        kHiddenFlags);
}

Version ParamVersionGroup::currentVersion(CallContext& context) {
    if (isInternal())
        return Version();
    Version version = Version::fromFloat(version_.floatValue(context));
    if (!migration_ || !(version < kVersion3_7_0))
        return version;
    // In a read-only call the version is still worked out and returned, but nothing is stored, so
    // the next call repeats the work.
    const bool mayWrite = context.paramTable().writable();
    if (legacyVariant_) {
        const float legacy = legacyFloat_.floatValue(context);
        if (legacy < kLegacyMark) {
            // Below kLegacyOldest the result is the zero version; from there up to kLegacyMark it
            // is 3.6.3. At the mark or above, the stored version stands.
            version = legacy < kLegacyOldest ? kZeroVersion : kVersion3_6_3;
            if (mayWrite) {
                writeVersion(context, version);
                // Both writes belong together: the mark stops later calls from deriving the
                // version again, so they depend on the one stored just before.
                legacyFloat_.setFloatValue(context, kLegacyFloatDone);
            }
        }
    } else {
        const std::int32_t legacy = legacyInt_.value(context);
        if (legacy < kLegacyIntDone) {
            // A legacy value of 0 gives the zero version, and any other value below kLegacyIntDone
            // gives 3.0.3.
            version = legacy != 0 ? kVersion3_0_3 : kZeroVersion;
            if (mayWrite) {
                writeVersion(context, version);
                legacyInt_.writeValue(context, kLegacyIntDone);
            }
        }
    }
    return version;
}

void ParamVersionGroup::writeVersion(CallContext& context, Version version) const {
    if (!isInternal())
        version_.setFloatValue(context, version.sortKey());
}

} // namespace me
