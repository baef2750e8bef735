#pragma once

#include "gpu/backends/cuda/cuda_driver_info.h"

namespace me {

class DeviceRegistry;

// Appends a record per usable CUDA device of the driver the facts describe: none without a
// driver or a device, one failure record when the count cannot be read or the driver is too
// old. Key indexes are dense: a skipped device takes none.
void addCudaDevices(DeviceRegistry& registry, const CudaDriverInfo& facts);
// The same with the process's facts.
void addCudaDevices(DeviceRegistry& registry);

} // namespace me
