#pragma once

#include "gpu/backends/device_key.h"
#include "gpu/backends/devices/packed_status.h"

#include <array>
#include <cstdint>
#include <string>

namespace me {

class BlobReader;
class BlobWriter;

// What discovery knows of one device of a back-end. Records are shared between the registry
// that lists them and the devices opened from them.
class DeviceRecord {
public:
    explicit DeviceRecord(std::int32_t framework) : framework_(framework) {}
    virtual ~DeviceRecord() = default;
    DeviceRecord(const DeviceRecord&) = delete;
    DeviceRecord& operator=(const DeviceRecord&) = delete;

    enum DescriptionKind : std::int32_t { kName = 0, kLongDescription = 1, kShortDescription = 2 };
    virtual std::string describe(std::int32_t kind) const = 0;
    // The back-end's own fields of a stored record.
    virtual void writeDetails(BlobWriter& writer) const = 0;
    virtual bool readDetails(BlobReader& reader) = 0;

    std::int32_t framework() const { return framework_; }

    DeviceKey key;
    PackedStatus status;
    std::uint64_t totalMemory = 0;
    // Row-pitch alignment in bytes of images of pixel types 0, 1, 2; 0 = unknown.
    std::array<std::uint64_t, 3> rowAlignment{};

private:
    std::int32_t framework_;
};

} // namespace me
