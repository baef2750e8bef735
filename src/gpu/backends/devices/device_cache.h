#pragma once

#include "gpu/backends/devices/device_registry.h"
#include "gpu/backends/devices/packed_status.h"

#include <memory>
#include <vector>

namespace me {

class BlobReader;
class BlobWriter;
class GpuDevice;

using DeviceList = std::vector<std::shared_ptr<GpuDevice>>;

// The device records and opened devices of both back-ends: the device list that modules of the
// process share. Filled once, by enumerate or read, and only read afterwards; no lock.
class DeviceCache {
public:
    // Discovery and opening, OpenCL first. Each back-end's devices are opened in order up to
    // the first usable one.
    void enumerate();
    void writeEntries(BlobWriter& writer) const;
    void read(BlobReader& reader);
    // One unusable device of each back-end that carries the status to whoever picks a device.
    void addStatusDevices(PackedStatus status);
    // A device bound to the device of the host's device record (host framework code 0 CUDA,
    // 1 OpenCL); a placeholder of status 90013 for any other code.
    std::shared_ptr<GpuDevice> deviceForHost(const void* hostRecord, std::int32_t hostIndex);

    DeviceRegistry openClRecords;
    DeviceList openClDevices;
    DeviceRegistry cudaRecords;
    DeviceList cudaDevices;
};

} // namespace me
