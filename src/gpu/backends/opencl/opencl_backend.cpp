/*
 * Gathers the OpenCL start, availability, record, device and discovery functions in one row,
 * through which the device lists can use this back-end.
 */
#include "gpu/backends/opencl/opencl_backend.h"

#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/backends/opencl/opencl_discovery.h"

namespace me {

BackendRow openClBackendRow() {
    BackendRow row;
    row.start = initOpenCl;
    row.isAvailable = isOpenClLoaded;
    // The stated return type converts the OpenCL record pointer to the base type.
    row.makeRecord = [](const DeviceKey& key) -> std::shared_ptr<DeviceRecord> {
        return makeOpenClRecord(key);
    };
    row.makeDevice = [](PackedStatus status) -> std::shared_ptr<GpuDevice> {
        return std::make_shared<OpenClDevice>(status);
    };
    row.discover = addOpenClDevices;
    // Stays without handles until attachHostDevice() or readFields() supplies them.
    row.makeHostDevice = [](DeviceCache&) -> std::shared_ptr<GpuDevice> {
        return std::make_shared<OpenClDevice>();
    };
    return row;
}

} // namespace me
