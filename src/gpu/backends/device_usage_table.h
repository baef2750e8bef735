#pragma once

#include "gpu/backends/device_key.h"

#include <cstdint>
#include <limits>
#include <map>
#include <string>

namespace me {

// Which GPU devices the plug-in has seen in this process, how often each rendered, the first
// device noted since the last reset and the one last selected for a render. It has no lock of
// its own: its owner holds one around every call.
class DeviceUsageTable {
public:
    // No device carries this key.
    static constexpr DeviceKey kUnsetKey{std::numeric_limits<std::int32_t>::min(), 0, 0};

    struct Usage {
        std::int32_t useCount = 0;
        std::string displayText; // short description of the device
        std::string listText;    // long description
    };

    void reset() { firstKey_ = kUnsetKey; }
    void noteCurrent(const DeviceKey& key);
    void setLastSelected(const DeviceKey& key) { lastSelectedKey_ = key; }
    void countUse(const DeviceKey& key) { ++entries_[key].useCount; }
    void setTexts(const DeviceKey& key, std::string displayText, std::string listText);

    // The key with the highest count above 0, the smaller key on a tie; kUnsetKey when none.
    DeviceKey mostUsed() const;
    // With preferFirst: the first key (kind 0) when set, else the last selected (kind 1);
    // without: the most used (kind 2).
    std::pair<DeviceKey, std::int32_t> choose(bool preferFirst) const;

    // The device in use in one of several wordings. Modes 0 and 1: the settings record (mode 0
    // names the most used device while noNewReport holds); 2: the text overlay; 3: the listing
    // of every device for problem reports.
    std::string describe(std::int32_t mode, bool noNewReport) const;

    const std::map<DeviceKey, Usage>& entries() const { return entries_; }
    const DeviceKey& firstKey() const { return firstKey_; }
    const DeviceKey& lastSelectedKey() const { return lastSelectedKey_; }

private:
    std::string listing(const DeviceKey& key, std::int32_t kind) const;

    std::map<DeviceKey, Usage> entries_;
    DeviceKey firstKey_ = kUnsetKey;
    DeviceKey lastSelectedKey_ = kUnsetKey;
};

} // namespace me
