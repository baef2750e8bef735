#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace me {

// Labelled values collected during a frame for the message overlay: table items, laid out in
// columns, and wide items, one line each. An item added again under its label replaces the
// value it had.
class OverlayTextTable {
public:
    struct Item {
        std::u16string label;
        std::int32_t labelWidth = 0; // in code points
        std::u16string value;
        std::int32_t valueWidth = 0;
        std::int32_t row = 0; // place in the layout, set by GlyphGrid::fill
        std::int32_t column = 0;
    };

    void addItem(std::u16string_view label, std::u16string_view value);
    void addWideItem(std::u16string_view label, std::u16string_view value);
    bool isEmpty() const { return items_.empty() && wideItems_.empty(); }
    void clear();

    std::vector<Item>& items() { return items_; }
    const std::vector<Item>& items() const { return items_; }
    const std::vector<Item>& wideItems() const { return wideItems_; }

private:
    void put(std::vector<Item>& group, bool wide, std::u16string_view label,
             std::u16string_view value);

    std::vector<Item> items_;
    std::vector<Item> wideItems_;
    std::map<std::pair<bool, std::u16string>, std::size_t> keys_; // (wide, label) -> index
};

} // namespace me
