#pragma once

// A choice of one item among several, each item a group of parameters that shows only while it
// is chosen; seeded values can pick the item too.

#include "params/host_data_param.h"
#include "params/param_kinds.h"
#include "params/param_ui_rules.h"

#include <string>
#include <vector>

namespace me {

class ItemSelector : public GroupParam {
public:
    struct Item {
        std::string name;
        std::int32_t id = 0;
        ParamDef* group = nullptr; // shown while the item is chosen
    };
    struct Keys {
        ParamKey start;
        ParamKey end;
        ParamKey choice;
    };

    // Returns the item's position.
    std::size_t addItem(Item item);
    // The item chosen when the choice says nothing usable; position 0 when not an item.
    void setDefaultItem(std::int32_t id) { defaultId_ = id; }
    // Ids that seeded values pick from; none leaves the choice out of seeded values.
    void setSeedList(std::vector<std::int32_t> ids) { seeds_ = std::move(ids); }

    void build(ParamEffect& effect, ParamUiRules& rules, ParamDef* parent, const Keys& keys,
               bool seededValuesAllowed);

    const std::vector<Item>& items() const { return items_; }
    std::int32_t defaultPosition() const;
    const ChoiceListParam& choice() const { return choice_; }
    // The chosen item; the default item when the choice is out of range or not built.
    const Item* selectedItem(CallContext& context) const;
    void select(CallContext& context, std::int32_t id) const;

private:
    HostDataParam control_;
    ChoiceListParam choice_;
    std::vector<Item> items_;
    std::int32_t defaultId_ = 0;
    std::vector<std::int32_t> seeds_;
    bool built_ = false;
};

} // namespace me
