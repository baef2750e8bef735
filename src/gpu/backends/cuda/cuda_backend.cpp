/*
 * Fills one row of callbacks through which the device lists can test for CUDA, make records and
 * devices, and discover hardware. The callbacks capture nothing, so the row holds no device state.
 */
#include "gpu/backends/cuda/cuda_backend.h"

#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/backends/cuda/cuda_discovery.h"
#include "gpu/backends/devices/device_cache.h"

namespace me {

BackendRow cudaBackendRow() {
    BackendRow row;
    row.isAvailable = [] { return CudaDriverInfo::query().usable; };
    row.makeRecord = [](const DeviceKey& key) -> std::shared_ptr<DeviceRecord> {
        return makeCudaRecord(key);
    };
    row.makeDevice = [](PackedStatus status) -> std::shared_ptr<GpuDevice> {
        return std::make_shared<CudaDevice>(status);
    };
    row.discover = [](DeviceRegistry& registry) { addCudaDevices(registry); };
    row.makeHostDevice = [](DeviceCache& cache) -> std::shared_ptr<GpuDevice> {
        // With an empty cache, or a first entry of another type, the companion is null, and the
        // device's pinned allocations then use whichever context is current.
        std::shared_ptr<CudaDevice> companion =
            cache.cudaDevices.empty() ? nullptr
                                      : std::dynamic_pointer_cast<CudaDevice>(cache.cudaDevices[0]);
        return std::make_shared<CudaDevice>(std::move(companion));
    };
    return row;
}

} // namespace me
