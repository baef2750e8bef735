/*
 * Draws a seed, gives the group the values that follow from it, and stores it so that they can be
 * reproduced. A button press leads to newSeed, while a change of the seed parameter leads to
 * applyStoredSeed; both hand the work to SeededWalk. Propagated changes to other seedable
 * parameters of the group clear the seed, because the values no longer follow from it. A stored 0
 * means that there is no seed.
 */
#include "params/seed_section.h"

#include "host/call_context.h"
#include "host/records/param_registry.h"
#include "platform/lock.h"
#include "runtime/values/random_generator.h"

namespace me {

namespace {

// kNotSeeded keeps the seed parameter from being overwritten by the walk over its own group,
// unless a state rule forces it.
constexpr std::int32_t kSeedFlags =
    param_flag::kHidden | param_flag::kNotSeeded | param_flag::kSupervised;

} // namespace

std::int32_t drawNewSeed() {
    // Initialising the statics is already thread-safe in C++; the lock is for next(), which
    // concurrent callers share.
    static Mutex lock;
    static RandomGenerator generator = [] {
        RandomGenerator g;
        g.seedFromSystem();
        return g;
    }();
    std::uint32_t draw;
    {
        ScopedLock guard = lock.lock();
        // The draw is used as a fraction of 2^32: 0 gives seed 1, 2^31 gives 1 + 49999 = 50000,
        // and the highest draw gives 99999. The result is never 0, which is kept for no seed.
        draw = generator.next();
    }
    // Scaling the full 32 bits keeps the seed below kMaxSeed + 1, which a float draw cannot.
    return 1 + std::int32_t((std::uint64_t(draw) * SeedSection::kMaxSeed) >> 32);
}

void SeedSection::init(ParamEffect& effect, ParamUiRules& rules, ParamDef* parent,
                       const ParamKey& sectionKey, const ParamKey& buttonKey,
                       const ParamKey& seedKey, std::string_view buttonName,
                       std::string_view buttonText, std::string_view seedName) {
    ParamDef::init(sectionKey, param_kind::kSeedSection, 0, {}, parent);
    setOwnRecord(false);
    rules_ = &rules;
    button_.init(this, buttonKey, buttonName, buttonText, 0);
    seed_.initFromInts(this, seedKey, seedName, 0, kMaxSeed, 0, kSeedFlags);
    rules.setStateRule(seed_,
                       [this](const Version&, CallContext& context) { return seedRule(context); });
    // The section is two kinds of observer, so each cast names the base to disconnect. Doing this
    // before connecting keeps a repeated init from registering twice.
    disconnectObserver(static_cast<ParamChangedObserver&>(*this));
    disconnectObserver(static_cast<PropagationObserver&>(*this));
    effect.paramChangedObservers.connect(*this, 0);
    effect.propagationObservers.connect(*this, 0);
}

void SeedSection::newSeed(CallContext& context) {
    const std::int32_t seed = drawNewSeed();
    // Without a parent there is nothing to seed, but the seed is still stored.
    if (ParamDef* group = parent())
        applySeededValues(*this, *group, context, seed);
    seed_.setFloatValueInt(context, seed);
}

void SeedSection::clearSeed(CallContext& context) {
    seed_.setFloatValueInt(context, 0);
}

void SeedSection::applyStoredSeed(CallContext& context) {
    const std::int32_t seed = storedSeed(context);
    if (seed != 0 && parent())
        applySeededValues(*this, *parent(), context, seed);
}

void SeedSection::paramChanged(CallContext& context, const ParamKey& key) {
    if (!parent())
        return;
    if (key == button_.key())
        buttonPressed(context);
    else if (key == seed_.key())
        applyStoredSeed(context);
}

void SeedSection::paramsPropagated(CallContext& context, const std::set<ParamKey>& keys) {
    ParamDef* group = parent();
    // A batch that holds the seed or the button comes from the section's own work. Clearing then
    // would wipe out a seed that had just been set.
    if (!group || !registry() || keys.count(seed_.key()) || keys.count(button_.key()))
        return;
    for (const ParamKey& key : keys) {
        // Keys without a registered object are passed over. One seedable descendant of the group
        // is enough to clear the seed.
        const ParamDef* changed = registry()->objectOf(key);
        if (changed && changed->isDescendantOf(*group) &&
            !(changed->flags() & param_flag::kNotSeeded)) {
            clearSeed(context);
            return;
        }
    }
}

std::int32_t SeedSection::seedRule(CallContext& context) const {
    if (storedSeed(context) == 0)
        return ui_state::kHide;
    return button_.isVisible(context) ? ui_state::kShow : ui_state::kHide;
}

void SeedSection::addToHost(CallContext& context) {
    registerKey(key(), true);
    addChildrenToHost(context);
}

namespace {

// One pass over the group. The version is fixed at the start, and the flag cache and the set of
// handled parameters last for the whole pass.
class SeededWalk {
public:
    SeededWalk(const SeedSection& section, ParamDef& group, CallContext& context, std::int32_t seed)
        : section_(section), group_(group), context_(context), seed_(seed),
          version_(section.rules() ? section.rules()->versionFor(context) : Version()) {}

    void run() {
        for (ParamDef* child : group_.children())
            visit(*child);
    }

private:
    void visit(ParamDef& param) {
        // A follower is handled here without its children; they get their turn when the walk
        // reaches the follower's own place in the tree.
        for (ParamDef* follower : param.linked())
            if (follower->isDescendantOf(group_))
                handle(*follower);
        handle(param);
        for (ParamDef* child : param.children())
            visit(*child);
    }

    void handle(ParamDef& param) {
        // A parameter can be reached both through a link and through the tree; only the first
        // arrival counts, even if the flags then make it skip.
        if (!handled_.insert(&param).second)
            return;
        const std::int32_t state =
            section_.rules() ? section_.rules()->flagsFor(param, version_, context_, cache_) : 0;
        // Tested before kForceSeeded, so kNeverSeeded wins when a rule sets both.
        if (state & ui_state::kNeverSeeded)
            return;
        if (!(state & ui_state::kForceSeeded) && (param.flags() & param_flag::kNotSeeded))
            return;
        ParamValue value;
        // When the parameter has its own range or no source, value stays empty and
        // applySeededValue is left to make the draw.
        if (!param.ownRange() && param.valueSource()) {
            // Sources count seeds from 0, so seed 1 arrives as 0. The unsigned subtraction avoids
            // signed overflow at the lowest integer.
            const auto seedMinusOne = std::int32_t(std::uint32_t(seed_) - 1u);
            const CallbackArgs args{seedMinusOne, float(seedMinusOne) / kSeedNormaliser,
                                    param.key().index(), &section_.key()};
            value = param.valueSource()(context_, args);
        }
        param.applySeededValue(context_, seed_, value);
    }

    const SeedSection& section_;
    ParamDef& group_;
    CallContext& context_;
    std::int32_t seed_;
    Version version_;
    std::set<const ParamDef*> handled_;
    ParamUiRules::FlagCache cache_;
};

} // namespace

void applySeededValues(const SeedSection& section, ParamDef& group, CallContext& context,
                       std::int32_t seed) {
    SeededWalk(section, group, context, seed).run();
}

} // namespace me
