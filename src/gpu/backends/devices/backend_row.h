#pragma once

#include "gpu/backends/device_key.h"
#include "gpu/backends/devices/packed_status.h"

#include <functional>
#include <memory>

namespace me {

class DeviceCache;
class DeviceRecord;
class DeviceRegistry;
class GpuDevice;

// What the device lists need of one back-end. A row left empty makes its back-end read like an
// unknown framework: no records, no devices, nothing discovered.
struct BackendRow {
    // Starts the back-end once per process, before its discovery.
    std::function<void()> start;
    std::function<bool()> isAvailable;
    // An empty record carrying the key.
    std::function<std::shared_ptr<DeviceRecord>(const DeviceKey&)> makeRecord;
    // A device object with a status, not yet opened.
    std::function<std::shared_ptr<GpuDevice>(PackedStatus)> makeDevice;
    // Appends the back-end's device records to a registry, best first.
    std::function<void(DeviceRegistry&)> discover;
    // A device object to bind to a device that the host hands over.
    std::function<std::shared_ptr<GpuDevice>(DeviceCache&)> makeHostDevice;
};

// The row of framework 1 (OpenCL) or 2 (CUDA); an empty row for any other.
BackendRow backendRow(std::int32_t framework);
// Replaces a row (tests fill the CUDA row with fakes); returns the previous one.
BackendRow setBackendRow(std::int32_t framework, BackendRow row);

} // namespace me
