/*
 * Gives groups, buttons, checkboxes and choice lists their set-up values and host records and, for
 * the last two, their reads and writes. init must come first: it fills the fields that addToHost
 * later turns into records, and the translated texts stay in the object because those records
 * point at them. Afterwards seeded, default and reset values go through setBoolValue or
 * setChoiceIndex, which write nothing for internal parameters. An internal parameter adds no host
 * record and reads as its default.
 */
#include "params/param_kinds.h"

#include "host/call_context.h"
#include "host/records/param_values.h"
#include "params/seeded_uniform.h"
#include "runtime/text/message_translator.h"

#include <algorithm>

namespace me {

namespace {

// Item lists and labels are translated without a length limit. The host keeps pointing at the
// text, so it is replaced only when the translation changed.
void pointAtTranslation(HostParamRecord& record, const std::string& text, std::string& kept) {
    std::string translated = messageTranslator().translateName(text, 0);
    if (translated != kept)
        kept = std::move(translated);
    // The pointer is written even when the text did not change, because this record still needs
    // it; kept must therefore outlive the host's use of the record.
    record.set<const char*>(abi::param::kTextPointer, kept.c_str());
}

void markNotDefault(HostParamRecord& record, bool differs) {
    if (differs)
        record.orFlags(abi::param::kFlags, abi::param::kFlagNotDefault);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// GroupParam

void GroupParam::init(ParamDef* parent, const ParamKey& startKey, const ParamKey& endKey,
                      std::string_view name, bool collapsed, std::int32_t flags) {
    ParamDef::init(startKey, param_kind::kGroupStart, flags | param_flag::kNotSeeded, name, parent);
    endKey_ = endKey.withKind(param_kind::kGroupEnd);
    collapsed_ = collapsed;
}

// An internal group returns before its children, so none of them is added from here either.
// Otherwise the order of the calls makes the nesting: what the children add falls between the
// start and end records.
void GroupParam::addToHost(CallContext& context) {
    if (isInternal())
        return;
    HostParamRecord& start = addRecord(context, abi::param::kTypeGroupStart, key());
    if (collapsed_)
        start.orFlags(abi::param::kFlags, abi::param::kFlagCollapsed);
    addChildrenToHost(context);
    addRecord(context, abi::param::kTypeGroupEnd, endKey_);
}

// ---------------------------------------------------------------------------------------------
// ButtonParam

void ButtonParam::init(ParamDef* parent, const ParamKey& key, std::string_view name,
                       std::string_view label, std::int32_t flags) {
    ParamDef::init(key, param_kind::kButton, flags | param_flag::kSupervised, name, parent);
    label_ = label;
}

void ButtonParam::addToHost(CallContext& context) {
    if (isInternal())
        return;
    HostParamRecord& record = addRecord(context, abi::param::kTypeButton, key());
    pointAtTranslation(record, label_, translatedLabel_);
}

// ---------------------------------------------------------------------------------------------
// CheckboxParam

void CheckboxParam::init(ParamDef* parent, const ParamKey& key, std::string_view name, bool value,
                         std::int32_t flags) {
    init(parent, key, name, value, value, flags);
}

void CheckboxParam::init(ParamDef* parent, const ParamKey& key, std::string_view name, bool value,
                         bool hostValue, std::int32_t flags) {
    ParamDef::init(key, param_kind::kCheckbox, flags | param_flag::kSupervised, name, parent);
    default_ = value;
    hostValue_ = hostValue;
    // The reset value starts out equal to the default, so setResetValue lasts only when called
    // after init.
    resetValue_ = value;
}

// The value is stored unclamped; applySeededValue treats 0 or less as off and 1 or more as on.
void CheckboxParam::setRandomProbability(float probability) {
    probability_ = probability;
    setOwnRange(true);
}

bool CheckboxParam::boolValue(CallContext& context) const {
    return isInternal() ? default_ : paramBool(context, hostIndex(), default_);
}

void CheckboxParam::setBoolValue(CallContext& context, bool value) const {
    if (!isInternal())
        setParamBool(context, hostIndex(), value);
}

void CheckboxParam::applySeededValue(CallContext& context, std::int32_t seed,
                                     const ParamValue& value) {
    if (value.type() == ParamValue::kCheckbox) {
        setBoolValue(context, value.flagValue() != 0);
        return;
    }
    // u can be 0, so the bounds are decided without a draw.
    bool on;
    // The negated test also sends a NaN to off. Between the bounds the draw is compared with the
    // probability: with 0.25, a draw of 0.2 gives on and 0.6 gives off.
    if (!(probability_ > 0.0f))
        on = false;
    else if (probability_ >= 1.0f)
        on = true;
    else
        on = double(probability_) >= seededUnit(seed, key().index());
    setBoolValue(context, on);
}

void CheckboxParam::applyDefault(CallContext& context) {
    setBoolValue(context, default_);
}

void CheckboxParam::applyResetValue(CallContext& context) {
    setBoolValue(context, resetValue_);
}

void CheckboxParam::addToHost(CallContext& context) {
    if (isInternal())
        return;
    HostParamRecord& record = addRecord(context, abi::param::kTypeCheckbox, key());
    record.set<std::int32_t>(abi::param::kValue, hostValue_ ? 1 : 0);
    record.set<std::uint8_t>(abi::param::kCheckboxDefault, default_ ? 1 : 0);
    markNotDefault(record, hostValue_ != default_);
}

// ---------------------------------------------------------------------------------------------
// ChoiceListParam

void ChoiceListParam::init(ParamDef* parent, const ParamKey& key, std::string_view name,
                           std::string_view items, std::int32_t defaultItem, std::int32_t flags) {
    init(parent, key, name, items, defaultItem, defaultItem, flags);
}

void ChoiceListParam::init(ParamDef* parent, const ParamKey& key, std::string_view name,
                           std::string_view items, std::int32_t defaultItem, std::int32_t hostItem,
                           std::int32_t flags) {
    ParamDef::init(key, param_kind::kChoiceList, flags | param_flag::kSupervised, name, parent);
    items_ = items;
    // One more item than separators: "A|B|C" has two and counts 3, and an empty text still counts
    // as one item.
    count_ = std::int32_t(std::count(items_.begin(), items_.end(), '|')) + 1;
    default_ = defaultItem;
    hostValue_ = hostItem;
    resetItem_ = defaultItem;
    option_ = (flags & param_flag::kChoiceOption) != 0;
    // Seeded draws start with the whole list, 0 to 2 for three items; calling init again discards
    // a range set by setRandomRange.
    seedLowest_ = 0;
    seedHighest_ = count_ - 1;
    codes_.clear(); // only setItems gives codes, and it sizes them to the items
}

void ChoiceListParam::setItems(ParamDef* parent, const ParamKey& key, std::string_view name,
                               std::string_view items, std::vector<std::int32_t> codes,
                               std::int32_t defaultCode, std::int32_t valueCode,
                               std::int32_t flags) {
    // The first match wins when a code occurs twice. The lambda looks into codes by reference, so
    // both lookups must happen before codes is moved away.
    auto positionOf = [&codes](std::int32_t code) {
        auto it = std::find(codes.begin(), codes.end(), code);
        return it == codes.end() ? 0 : std::int32_t(it - codes.begin());
    };
    init(parent, key, name, items, positionOf(defaultCode), positionOf(valueCode), flags);
    // Follows init, which sets count_ and clears codes_. Codes beyond the item count are cut off;
    // with three items, codes {0, 2} and default code 2, the list becomes {0, 2, 2} and the
    // default item is 1.
    codes.resize(std::size_t(count_), defaultCode);
    codes_ = std::move(codes);
}

void ChoiceListParam::setRandomRange(CallContext& context, std::int32_t lowest,
                                     std::int32_t highest) {
    if (!isParamSetup(context))
        return;
    // The bounds are stored unchecked; an item drawn outside the list is clamped by
    // setChoiceIndex.
    seedLowest_ = lowest;
    seedHighest_ = highest;
    setOwnRange(true);
}

std::int32_t ChoiceListParam::choiceIndex(CallContext& context) const {
    if (isInternal())
        return default_;
    return paramChoice(context, hostIndex(), count_, default_);
}

std::int32_t ChoiceListParam::itemCode(CallContext& context) const {
    return codes_.empty() ? 0 : codes_[std::size_t(choiceIndex(context))];
}

// With three items, 7 becomes 2 and -1 becomes 0. The inner max keeps the upper bound at 0 while
// count_ is still 0, since std::clamp needs its low bound not above its high one.
void ChoiceListParam::setChoiceIndex(CallContext& context, std::int32_t item) const {
    if (!isInternal())
        setParamChoice(context, hostIndex(), std::clamp(item, 0, std::max(count_ - 1, 0)));
}

void ChoiceListParam::applySeededValue(CallContext& context, std::int32_t seed,
                                       const ParamValue& value) {
    if (value.type() == ParamValue::kInteger)
        setChoiceIndex(context, value.intValue());
    else
        setChoiceIndex(context,
                       seededUniform(seedLowest_, seedHighest_, seed, key().index(), 0, 1));
}

void ChoiceListParam::applyDefault(CallContext& context) {
    setChoiceIndex(context, default_);
}

void ChoiceListParam::applyResetValue(CallContext& context) {
    setChoiceIndex(context, resetItem_);
}

void ChoiceListParam::addToHost(CallContext& context) {
    if (isInternal())
        return;
    HostParamRecord& record = addRecord(context, abi::param::kTypeChoice, key());
    // Item 0 goes out as 1; the count and the default below must also fit in 16 bits.
    record.set<std::int32_t>(abi::param::kValue, hostValue_ + 1);
    record.set<std::int16_t>(abi::param::kChoiceCount, std::int16_t(count_));
    record.set<std::int16_t>(abi::param::kChoiceDefault, std::int16_t(default_ + 1));
    // count_ was taken from the untranslated items, so a translation has to keep the same number
    // of '|' separators.
    pointAtTranslation(record, items_, translatedItems_);
    if (option_)
        record.orFlags(abi::param::kUiFlags, abi::param::kUiChoiceOption);
    markNotDefault(record, hostValue_ != default_);
}

} // namespace me
