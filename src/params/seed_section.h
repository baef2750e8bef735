#pragma once

// Reproducible random values for a whole group: one seed decides every value. The section holds
// a button that draws a new seed and a hidden whole-number parameter that stores it; whenever the
// seed is not 0, each parameter of the section's group (its parent) takes the value drawn for
// (seed, its key index), from its own range or from its value source. Changing a parameter of
// the group by hand sets the seed back to 0.

#include "params/float_param.h"
#include "params/param_effect.h"
#include "params/param_kinds.h"
#include "params/param_ui_rules.h"

#include <cstdint>
#include <set>
#include <string_view>

namespace me {

// A new seed in [1, kMaxSeed] from the process-wide generator, seeded from the system once.
std::int32_t drawNewSeed();

class SeedSection : public ParamDef, public ParamChangedObserver, public PropagationObserver {
public:
    static constexpr std::int32_t kMaxSeed = 99999;

    SeedSection() = default;

    // The seed parameter has a key of its own: sharing the section's would make the two one
    // parameter for the registry.
    void init(ParamEffect& effect, ParamUiRules& rules, ParamDef* parent,
              const ParamKey& sectionKey, const ParamKey& buttonKey, const ParamKey& seedKey,
              std::string_view buttonName, std::string_view buttonText, std::string_view seedName);

    ButtonParam& button() { return button_; }
    FloatParam& seedParam() { return seed_; }
    const ParamUiRules* rules() const { return rules_; }
    std::int32_t storedSeed(CallContext& context) const { return seed_.intValue(context); }

    void newSeed(CallContext& context);
    void clearSeed(CallContext& context);
    void applyStoredSeed(CallContext& context);
    void paramChanged(CallContext& context, const ParamKey& key) override;
    void paramsPropagated(CallContext& context, const std::set<ParamKey>& keys) override;
    // The state rule of the seed row: shown only while there is a seed and the button shows.
    std::int32_t seedRule(CallContext& context) const;

    void addToHost(CallContext& context) override;

protected:
    // What the button does: a new seed.
    virtual void buttonPressed(CallContext& context) { newSeed(context); }

private:
    ParamUiRules* rules_ = nullptr;
    ButtonParam button_;
    FloatParam seed_{param_kind::kWholeFloat};
};

// Gives every parameter of group its seeded value: for each child, first its linked parameters
// that lie inside the group, then the child, then its children; each parameter once. A parameter
// whose state flags say 0x20 keeps its value; one with definition flag 0x10 takes a value only
// when its flags say 0x10.
void applySeededValues(const SeedSection& section, ParamDef& group, CallContext& context,
                       std::int32_t seed);

} // namespace me
