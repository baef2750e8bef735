#pragma once

// Which parameters are visible and enabled, and what some are called, as rules over the values
// of other parameters and the project's parameter-set version. The table evaluates every rule
// whenever the host accepts changes of its parameter controls.

#include "host/records/param_key.h"
#include "params/param_effect.h"
#include "runtime/values/version.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace me {

class CallContext;
class ParamDef;

// State flags that a state rule answers.
namespace ui_state {
inline constexpr std::int32_t kShow = 0x1; // unless an ancestor is hidden
inline constexpr std::int32_t kHide = 0x2;
inline constexpr std::int32_t kEnable = 0x4; // unless an ancestor is disabled; name kept
inline constexpr std::int32_t kDisable = 0x8;
inline constexpr std::int32_t kForceSeeded = 0x10;
inline constexpr std::int32_t kNeverSeeded = 0x20;
inline constexpr std::int32_t kEnableRenamed = 0x40;  // enable and restore the own name
inline constexpr std::int32_t kDisableRenamed = 0x80; // disable and show "not available"
} // namespace ui_state

class ParamUiRules : public PropagationObserver, public UiUpdateObserver {
public:
    using StateRule = std::function<std::int32_t(const Version&, CallContext&)>;
    using NameRule = std::function<std::string(const Version&, CallContext&)>;
    using FlagCache = std::map<const ParamDef*, std::int32_t>;
    struct Decoded {
        bool enabled;
        bool rename;
    };

    // Runs update after every propagation of changed parameters and every UI update.
    explicit ParamUiRules(ParamEffect& effect);

    // A parameter has at most one rule of each kind; setting again replaces it.
    void setNameRule(ParamDef& param, NameRule rule);
    void setStateRule(ParamDef& param, StateRule rule);
    // Rules run only after the first parameter set-up.
    void activate() { active_ = true; }
    bool active() const { return active_; }

    // Evaluates every rule and applies the results, parents before children, so that a group's
    // show or hide reaches its children first and their own rules have the last word.
    void update(CallContext& context);

    // The flags of the parameter's own rule, else of its nearest ancestor with one (0 when none
    // has one); cached in cache for one walk.
    std::int32_t flagsFor(const ParamDef& param, const Version& version, CallContext& context,
                          FlagCache& cache) const;
    // (enabled, rename), or nothing when the flags neither enable nor disable.
    static std::optional<Decoded> decode(std::int32_t flags);
    // True when an ancestor keeps the parameter hidden (which 0) or disabled (which 1): its
    // computed flags say so, or its record does. The root and containers without a record of
    // their own are passed over.
    static bool ancestorBlocks(const ParamDef& param, CallContext& context,
                               const FlagCache& computed, int which);

    Version versionFor(CallContext& context) const;

    void paramsPropagated(CallContext& context, const std::set<ParamKey>&) override {
        update(context);
    }
    void onUpdateParamUi(CallContext& context) override { update(context); }

private:
    ParamEffect& effect_;
    bool active_ = false;
    std::map<ParamDef*, NameRule, std::less<>> nameRules_;
    std::map<ParamDef*, StateRule, std::less<>> stateRules_;
};

} // namespace me
