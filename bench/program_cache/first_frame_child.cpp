// first-frame-child: what a fresh process does before its first frame, for the cache
// benchmark: builds the ten-kernel program on the first OpenCL device (from the cache when the
// per-user folder holds it) and launches each kernel once over 64 x 64. Exits 0 when every
// launch succeeded.
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/backends/devices/memory_ref.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/backends/opencl/opencl_program.h"
#include "runtime/errors/error_context.h"
#include "ten_kernels.h"

#include <string>

int main() {
    me::DeviceCache cache;
    cache.enumerate();
    if (cache.openClDevices.empty())
        return 2;
    auto* device = dynamic_cast<me::OpenClDevice*>(cache.openClDevices.front().get());
    if (!device)
        return 2;
    constexpr me::OutputRegion region{0, 0, 64, 64};
    const auto parameters = device->allocate(4096, 0, me::kDeviceMemory);
    const auto output = device->allocate(64 * 64 * sizeof(float), 0, me::kDeviceMemory);
    if (!parameters || !output)
        return 3;
    const me::MemoryRef parameterView(parameters->handle, me::kDeviceMemory, 4096, *device);
    const me::MemoryRef outputView(output->handle, me::kDeviceMemory, 64 * 64 * sizeof(float),
                                   *device);
    const me::MemoryRef* buffers[] = {&outputView};
    const std::int32_t block[2] = {region.width, region.height};
    for (int i = 0; i < 10; ++i) {
        const std::string entry = "kernel" + std::to_string(i);
        me::OpenClProgram program;
        if (!program.build(*device, {"ten_kernels", me::bench::kTenKernelsCl, entry.c_str(), 0}, 0))
            return 4;
        program.launch(*device, region, parameterView, block, sizeof block, {}, buffers);
        program.release();
    }
    output->release(*output);
    parameters->release(*parameters);
    return me::currentErrorContext().isClear() ? 0 : 5;
}
