#pragma once

#include "gpu/backends/device_key.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace me {

class BlobReader;
class BlobWriter;
class DeviceRecord;

// The device records of one back-end: one per key, in the order they were added.
class DeviceRegistry {
public:
    // Takes the record in; a record of the same key is replaced in its place, any other is
    // appended. Records its two descriptions with the process's device names.
    void add(std::shared_ptr<DeviceRecord> record);
    void write(BlobWriter& writer) const;
    // Replaces every record with the stored ones. An entry of an unknown framework makes no
    // record, and the rest of that entry is not consumed.
    void read(BlobReader& reader);

    // An empty record of a framework, or null.
    static std::shared_ptr<DeviceRecord> makeRecord(std::int32_t framework);

    // Discovery of every back-end into this registry.
    void enumerateAll();
    // One separator and the long description of each record, in order.
    std::string listText() const;

    std::shared_ptr<DeviceRecord> find(const DeviceKey& key) const;
    const std::vector<std::shared_ptr<DeviceRecord>>& order() const { return order_; }
    std::size_t size() const { return order_.size(); }

private:
    std::map<DeviceKey, std::shared_ptr<DeviceRecord>> records_;
    std::vector<std::shared_ptr<DeviceRecord>> order_;
};

// Where the registry sends the descriptions of each record it adds (key, short, long). The
// process's diagnostics install it at load; without one the texts go nowhere.
using DeviceNamesSink =
    std::function<void(const DeviceKey& key, std::string shortText, std::string longText)>;
void setDeviceNamesSink(DeviceNamesSink sink);

} // namespace me
