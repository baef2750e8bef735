/*
 * Keeps a list of items, offers them as one choice parameter and shows only the chosen item's
 * group. Items, default and seed list have to be set before build, which turns them into the
 * choice's text, its default position and the state rules. Afterwards selectedItem goes from the
 * choice to an item, and select from an id to the choice.
 */
#include "effects/module/item_selector.h"

#include "host/call_context.h"
#include "params/seeded_uniform.h"

namespace me {

std::size_t ItemSelector::addItem(Item item) {
    items_.push_back(std::move(item));
    return items_.size() - 1;
}

std::int32_t ItemSelector::defaultPosition() const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].id == defaultId_)
            return std::int32_t(i);
    return 0;
}

void ItemSelector::build(ParamEffect& effect, ParamUiRules& rules, ParamDef* parent,
                         const Keys& keys, bool seededValuesAllowed) {
    GroupParam::init(parent, keys.start, keys.end, keys.start.name() ? keys.start.name() : "",
                     false, 0);
    control_.init(effect, this);
    std::string names;
    for (const Item& item : items_) {
        if (!names.empty())
            names += '|';
        names += item.name;
    }
    choice_.init(this, keys.choice, keys.choice.name() ? keys.choice.name() : "", names,
                 defaultPosition(), seeds_.empty() ? param_flag::kNotSeeded : 0);
    // Only a non-empty seed list shorter than the items gets its own draw; for three seeds the
    // bounds passed are 0 and 2.
    if (seededValuesAllowed && !seeds_.empty() && seeds_.size() < items_.size()) {
        choice_.setValueSource([this](CallContext&, const CallbackArgs& args) {
            const std::int32_t position = seededUniform(0, std::int32_t(seeds_.size()) - 1,
                                                        args.seedMinusOne, args.index, 0, 1);
            return ParamValue::integer(seeds_[std::size_t(position)]);
        });
    }
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i].group)
            continue;
        // The rule keeps this and the item's position, so the selector must stay at its address
        // and items_ in its order once build has run.
        rules.setStateRule(*items_[i].group, [this, i](const Version&, CallContext& context) {
            return std::size_t(choice_.choiceIndex(context)) == i ? ui_state::kShow
                                                                  : ui_state::kHide;
        });
    }
    built_ = true;
}

const ItemSelector::Item* ItemSelector::selectedItem(CallContext& context) const {
    if (items_.empty())
        return nullptr;
    const std::size_t fallback = std::size_t(defaultPosition());
    if (!built_)
        return &items_[fallback];
    // A negative index turns into a huge unsigned value, so the single comparison below catches
    // both ends.
    const auto position = std::size_t(choice_.choiceIndex(context));
    return position < items_.size() ? &items_[position] : &items_[fallback];
}

// An id that matches no item selects position 0, not the default item. Among duplicate ids the
// last one wins, whereas defaultPosition takes the first.
void ItemSelector::select(CallContext& context, std::int32_t id) const {
    std::int32_t position = 0;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].id == id)
            position = std::int32_t(i);
    choice_.setChoiceIndex(context, position);
}

} // namespace me
