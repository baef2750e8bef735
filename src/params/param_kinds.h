#pragma once

// Groups, buttons, checkboxes and choice lists.

#include "params/param_def.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace me {

// A group: its start record, its children's records, then its end record.
class GroupParam : public ParamDef {
public:
    GroupParam() = default;
    // Every group is left out of seeded values unless a rule asks (flag 0x10 is added).
    void init(ParamDef* parent, const ParamKey& startKey, const ParamKey& endKey,
              std::string_view name, bool collapsed, std::int32_t flags);
    const ParamKey& endKey() const { return endKey_; }
    void addToHost(CallContext& context) override;

private:
    ParamKey endKey_;
    bool collapsed_ = false;
};

// A push button; its label is translated at parameter set-up and stays with the object, because
// the host's record points to it.
class ButtonParam : public ParamDef {
public:
    ButtonParam() = default;
    void init(ParamDef* parent, const ParamKey& key, std::string_view name, std::string_view label,
              std::int32_t flags);
    const std::string& label() const { return label_; }
    void addToHost(CallContext& context) override;

private:
    std::string label_;
    std::string translatedLabel_;
};

class CheckboxParam : public ParamDef {
public:
    // The probability of true for seeded values when the effect sets none.
    static constexpr float kDefaultProbability = 0.5f;

    CheckboxParam() = default;
    void init(ParamDef* parent, const ParamKey& key, std::string_view name, bool value,
              std::int32_t flags);
    void init(ParamDef* parent, const ParamKey& key, std::string_view name, bool value,
              bool hostValue, std::int32_t flags);
    void setRandomProbability(float probability);
    void setResetValue(bool value) { resetValue_ = value; }

    bool defaultValue() const { return default_; }
    bool boolValue(CallContext& context) const;
    void setBoolValue(CallContext& context, bool value) const;

    void applySeededValue(CallContext& context, std::int32_t seed,
                          const ParamValue& value) override;
    void applyDefault(CallContext& context) override;
    void applyResetValue(CallContext& context) override;
    void addToHost(CallContext& context) override;

private:
    bool default_ = false;
    bool hostValue_ = false;
    float probability_ = kDefaultProbability;
    bool resetValue_ = false;
};

// A choice list of '|'-separated items; items are 0-based inside the plug-in and 1-based in
// the host's records.
class ChoiceListParam : public ParamDef {
public:
    ChoiceListParam() = default;
    void init(ParamDef* parent, const ParamKey& key, std::string_view name, std::string_view items,
              std::int32_t defaultItem, std::int32_t flags);
    void init(ParamDef* parent, const ParamKey& key, std::string_view name, std::string_view items,
              std::int32_t defaultItem, std::int32_t hostItem, std::int32_t flags);
    // Items that carry codes (0, 1 or 2): the default and host items are the positions of the
    // given codes (position 0 when absent); missing codes take the default code.
    void setItems(ParamDef* parent, const ParamKey& key, std::string_view name,
                  std::string_view items, std::vector<std::int32_t> codes, std::int32_t defaultCode,
                  std::int32_t valueCode, std::int32_t flags);
    void setResetItem(std::int32_t item) { resetItem_ = item; }
    // The seeded range of items; applied only during parameter set-up.
    void setRandomRange(CallContext& context, std::int32_t lowest, std::int32_t highest);
    // The same in the call that the thread serves.
    void setRandomRange(std::int32_t lowest, std::int32_t highest) {
        setRandomRange(threadCallContext(), lowest, highest);
    }

    std::int32_t count() const { return count_; }
    std::int32_t defaultItem() const { return default_; }
    const std::string& items() const { return items_; }
    const std::vector<std::int32_t>& codes() const { return codes_; }

    std::int32_t choiceIndex(CallContext& context) const;
    // The code of the chosen item; 0 for a list without codes.
    std::int32_t itemCode(CallContext& context) const;
    void setChoiceIndex(CallContext& context, std::int32_t item) const;

    void applySeededValue(CallContext& context, std::int32_t seed,
                          const ParamValue& value) override;
    void applyDefault(CallContext& context) override;
    void applyResetValue(CallContext& context) override;
    void addToHost(CallContext& context) override;

private:
    std::int32_t count_ = 0;
    std::int32_t default_ = 0;
    std::int32_t hostValue_ = 0;
    std::int32_t resetItem_ = 0;
    std::string items_;
    std::string translatedItems_;
    bool option_ = false;
    std::int32_t seedLowest_ = 0;
    std::int32_t seedHighest_ = 0;
    std::vector<std::int32_t> codes_;
};

} // namespace me
