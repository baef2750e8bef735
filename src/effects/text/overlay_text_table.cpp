/*
 * Keeps two lists of labelled values in the order they were first added, with a map from label to
 * index for replacing a value in place. Widths are recomputed with each value, so the layout can
 * rely on them.
 */
#include "effects/text/overlay_text_table.h"

#include "effects/text/code_points.h"

namespace me {
namespace {

std::int32_t widthOf(std::u16string_view text) {
    return std::int32_t(decodeUtf16(text).size());
}

} // namespace

void OverlayTextTable::put(std::vector<Item>& group, bool wide, std::u16string_view label,
                           std::u16string_view value) {
    // The flag is part of the key because each index belongs to one list, and a label may appear
    // in both. Indices hold until clear(), which empties the lists and the map together.
    const auto key = std::make_pair(wide, std::u16string(label));
    if (const auto found = keys_.find(key); found != keys_.end()) {
        Item& item = group[found->second];
        item.value = value;
        item.valueWidth = widthOf(value);
        return;
    }
    keys_.emplace(key, group.size());
    group.push_back({std::u16string(label), widthOf(label), std::u16string(value), widthOf(value)});
}

void OverlayTextTable::addItem(std::u16string_view label, std::u16string_view value) {
    put(items_, false, label, value);
}

void OverlayTextTable::addWideItem(std::u16string_view label, std::u16string_view value) {
    put(wideItems_, true, label, value);
}

void OverlayTextTable::clear() {
    items_.clear();
    wideItems_.clear();
    keys_.clear();
}

} // namespace me
