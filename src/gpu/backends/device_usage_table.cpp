/*
 * Keeps per-device render counts and texts, and words them into messages about the device in use.
 * Counting and setting texts share one map entry per key, created by whichever comes first. For a
 * message, describe lets choose pick a key and a kind, and the kind then selects the wording or
 * the heading of the listing.
 */
#include "gpu/backends/device_usage_table.h"

#include "messages/gpu_devices.h"
#include "runtime/text/localized_text.h"

namespace me {

// Only the first key after a reset sticks; later calls change nothing until reset puts kUnsetKey
// back.
void DeviceUsageTable::noteCurrent(const DeviceKey& key) {
    if (firstKey_ == kUnsetKey)
        firstKey_ = key;
}

void DeviceUsageTable::setTexts(const DeviceKey& key, std::string displayText,
                                std::string listText) {
    // Creates the entry with a count of 0 if the key is new, so a device can be listed before it
    // has rendered.
    Usage& usage = entries_[key];
    usage.displayText = std::move(displayText);
    usage.listText = std::move(listText);
}

DeviceKey DeviceUsageTable::mostUsed() const {
    DeviceKey best = kUnsetKey;
    std::int32_t bestCount = 0;
    for (const auto& [key, usage] : entries_) {
        // The strict comparison keeps the earlier key on a tie, and the map runs in ascending key
        // order. With counts 3, 5, 5 the second key wins; entries at 0 never do.
        if (usage.useCount > bestCount) {
            best = key;
            bestCount = usage.useCount;
        }
    }
    return best;
}

std::pair<DeviceKey, std::int32_t> DeviceUsageTable::choose(bool preferFirst) const {
    if (!preferFirst)
        return {mostUsed(), 2};
    if (firstKey_ != kUnsetKey)
        return {firstKey_, 0};
    // This may still be kUnsetKey when no device was ever selected.
    return {lastSelectedKey_, 1};
}

std::string DeviceUsageTable::describe(std::int32_t mode, bool noNewReport) const {
    const auto [key, kind] = choose(!(mode == 0 && noNewReport));
    if (mode == 3 && kind != 2)
        return listing(key, kind);

    // Indexed by the kind from choose, so the order must stay first, selected, most used.
    static constexpr StoredMessage kWordings[] = {msg::kDeviceInUseFirst, msg::kDeviceInUseSelected,
                                                  msg::kDeviceInUseMostUsed};
    // A plain lookup adds no entry; an unset key or one without an entry gets the unknown-device
    // text.
    const auto entry = entries_.find(key);
    return LocalizedText(kWordings[kind])
        .argString('d', entry != entries_.end() ? entry->second.displayText
                                                : LocalizedText(msg::kDeviceUnknown).text())
        .text();
}

std::string DeviceUsageTable::listing(const DeviceKey& key, std::int32_t kind) const {
    std::string text;
    if (kind == 0 || kind == 1)
        text = LocalizedText(kind == 0 ? msg::kDeviceListFirst : msg::kDeviceListSelected)
                   .argString('i', key.toText())
                   .text();
    if (entries_.empty())
        return text + LocalizedText(msg::kDeviceListEmpty).text();
    // Goes by index, then framework, then isOwn, the member order that DeviceKey compares by.
    for (const auto& [entryKey, usage] : entries_) {
        text += usage.listText;
        text += LocalizedText(msg::kDeviceListCount)
                    .argUInt32('u', static_cast<std::uint32_t>(usage.useCount), 1, ' ')
                    .text();
    }
    return text;
}

} // namespace me
