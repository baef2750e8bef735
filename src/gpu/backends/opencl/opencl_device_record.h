#pragma once

#include "gpu/backends/devices/device_record.h"
#include "gpu/backends/opencl/opencl_device_info.h"

#include <atomic>
#include <memory>

namespace me {

class DeviceRegistry;

// The device record of an OpenCL device.
class OpenClDeviceRecord final : public DeviceRecord {
public:
    OpenClDeviceRecord() : DeviceRecord(kFrameworkOpenCl) {}

    std::string describe(std::int32_t kind) const override;
    void writeDetails(BlobWriter& writer) const override;
    bool readDetails(BlobReader& reader) override;

    bool imageFromBuffer() const { return imageFromBuffer_.load(std::memory_order_relaxed); }
    void setImageFromBuffer(bool value) {
        imageFromBuffer_.store(value, std::memory_order_relaxed);
    }

    OpenClDeviceInfo info;

private:
    // Textures of several renders may clear it while others read it.
    std::atomic<bool> imageFromBuffer_{false};
};

// A fresh record carrying the key.
std::shared_ptr<OpenClDeviceRecord> makeOpenClRecord(const DeviceKey& key);
// The OpenCL record of the key in the registry, or null.
std::shared_ptr<OpenClDeviceRecord> findOpenClRecord(const DeviceRegistry& registry,
                                                     const DeviceKey& key);
// Fills the OpenCL fields and the record's memory size and row alignments.
void fillOpenClDeviceRecord(OpenClDeviceRecord& record, cl_platform_id platform,
                            cl_device_id device);

// From this OpenCL version on, images over buffers need no extension.
inline constexpr double kImageFromBufferVersion = 2.0;

} // namespace me
