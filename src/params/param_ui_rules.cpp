/*
 * Turns the answers of rules into names, visibility and enabled states of parameters. Both
 * observer callbacks lead to update, which reads the version once, applies the name rules, then
 * evaluates all state rules before it applies any of them, parents first. flagsFor is a separate
 * path for asking about a single parameter; it falls back to ancestors, while update handles only
 * parameters that have a rule themselves.
 */
#include "params/param_ui_rules.h"

#include "host/call_context.h"
#include "params/param_def.h"

#include <algorithm>
#include <vector>

namespace me {

namespace {

int depthOf(const ParamDef& param) {
    int depth = 0;
    for (const ParamDef* p = param.parent(); p; p = p->parent())
        ++depth;
    return depth;
}

} // namespace

ParamUiRules::ParamUiRules(ParamEffect& effect) : effect_(effect) {
    effect_.propagationObservers.connect(*this, 2);
    effect_.uiUpdateObservers.connect(*this, 2);
}

// Rules are keyed by the parameter's address, so the parameter must live as long as its rule is in
// use.
void ParamUiRules::setNameRule(ParamDef& param, NameRule rule) {
    nameRules_.insert_or_assign(&param, std::move(rule));
}

void ParamUiRules::setStateRule(ParamDef& param, StateRule rule) {
    stateRules_.insert_or_assign(&param, std::move(rule));
}

Version ParamUiRules::versionFor(CallContext& context) const {
    return effect_.currentParamVersion(context);
}

std::int32_t ParamUiRules::flagsFor(const ParamDef& param, const Version& version,
                                    CallContext& context, FlagCache& cache) const {
    if (auto cached = cache.find(&param); cached != cache.end())
        return cached->second;
    std::int32_t flags = 0;
    // A parameter's own rule ends the walk even when it answers 0. Each ancestor visited is cached
    // too, so siblings without rules share one evaluation; the cache holds only for one version
    // and one state of the values.
    if (auto rule = stateRules_.find(&param); rule != stateRules_.end())
        flags = rule->second(version, context);
    else if (param.parent())
        flags = flagsFor(*param.parent(), version, context, cache);
    cache.emplace(&param, flags);
    return flags;
}

// The order of the tests settles conflicting flags: disabling beats enabling, so kDisable with
// kEnableRenamed (0x48) gives disabled without a rename.
std::optional<ParamUiRules::Decoded> ParamUiRules::decode(std::int32_t flags) {
    using namespace ui_state;
    if (flags & kDisableRenamed)
        return Decoded{false, true};
    if (flags & kDisable)
        return Decoded{false, false};
    if (flags & kEnable)
        return Decoded{true, false};
    if (flags & kEnableRenamed)
        return Decoded{true, true};
    return std::nullopt;
}

bool ParamUiRules::ancestorBlocks(const ParamDef& param, CallContext& context,
                                  const FlagCache& computed, int which) {
    const std::int32_t mask =
        which == 0 ? ui_state::kHide : ui_state::kDisable | ui_state::kDisableRenamed;
    for (const ParamDef* p = param.parent(); p; p = p->parent()) {
        // Checked before the record test, so a container without a record still blocks when its
        // own rule hides or disables it.
        if (auto it = computed.find(p); it != computed.end() && (it->second & mask))
            return true;
        if (!p->hasOwnRecord() || p->key() == defaultParamKey())
            continue;
        if (which == 0 ? !p->isVisible(context) : !p->isEnabled(context))
            return true;
    }
    return false;
}

void ParamUiRules::update(CallContext& context) {
    if (!active_ || !context.paramTable().uiMayChange())
        return;
    const Version version = versionFor(context);

    for (const auto& [param, rule] : nameRules_)
        param->setDisplayName(context, rule(version, context));

    FlagCache computed;
    std::vector<ParamDef*> order;
    for (const auto& [param, rule] : stateRules_) {
        computed.emplace(param, rule(version, context));
        order.push_back(param);
    }
    // The map is ordered by address, which says nothing about nesting; ancestorBlocks also reads
    // the ancestors' records, so those have to be updated first.
    std::stable_sort(order.begin(), order.end(), [](const ParamDef* a, const ParamDef* b) {
        return depthOf(*a) < depthOf(*b);
    });

    using namespace ui_state;
    for (ParamDef* param : order) {
        const std::int32_t flags = computed[param];
        // kHide wins over kShow. A show held back by an ancestor leaves the parameter's visibility
        // as it is.
        if (flags & kHide)
            param->setVisible(context, false);
        else if ((flags & kShow) && !ancestorBlocks(*param, context, computed, 0))
            param->setVisible(context, true);

        const auto decoded = decode(flags);
        if (!decoded)
            continue;
        const auto nameOnToggle = decoded->rename ? ParamDef::NameOnToggle::kShowAvailability
                                                  : ParamDef::NameOnToggle::kKeep;
        if (!decoded->enabled)
            param->setEnabled(context, false, nameOnToggle);
        else if (!ancestorBlocks(*param, context, computed, 1))
            param->setEnabled(context, true, nameOnToggle);
    }
}

} // namespace me
