#pragma once

#include "gpu/backends/cuda/cuda_driver_info.h"
#include "gpu/backends/devices/device_record.h"

#include <memory>
#include <string>

namespace me {

class DeviceRegistry;

// The device record of a CUDA device.
class CudaDeviceRecord final : public DeviceRecord {
public:
    CudaDeviceRecord() : DeviceRecord(kFrameworkCuda) {}

    std::string describe(std::int32_t kind) const override;
    void writeDetails(BlobWriter& writer) const override;
    // True only when every field was read.
    bool readDetails(BlobReader& reader) override;

    std::int32_t driverVersion = 0;
    std::string driverVersionText;
    std::int32_t runtimeVersion = 0;
    std::string runtimeVersionText;
    std::int32_t ordinal = -1; // -1 until the device's properties were read
    bool unusable = false;     // the device reported the compute capability 9999
    std::string name;
    std::int32_t computeCapability = 0; // major x 10 + minor
};

// A fresh record carrying the key.
std::shared_ptr<CudaDeviceRecord> makeCudaRecord(const DeviceKey& key);
// The CUDA record of the key in the registry, or null.
std::shared_ptr<CudaDeviceRecord> findCudaRecord(const DeviceRegistry& registry,
                                                 const DeviceKey& key);
// Fills the versions and, when the device's properties can be read, its own fields.
void fillCudaDeviceRecord(CudaDeviceRecord& record, const CudaDriverInfo& facts,
                          std::int32_t ordinal);

// The major compute capability of a device that cannot run CUDA programs.
inline constexpr std::int32_t kUnusableMajor = 9999;

} // namespace me
