// A library with its own copy of the plug-in's code, loaded twice under two names to act as two
// copies of the plug-in in one process: each makes GPU clients on its own channel, with the
// plug-in's object names and shared-resource status, and counts the enumerations it ran.
#include "client_probe.h"

#include "gpu/backends/devices/gpu_device.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/backends/sharing/shared_gpu_client.h"
#include "reports/diagnostic_info.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::atomic<int> enumerations{0};

me::SharedMemoryChannel& channel() {
    static me::SharedMemoryChannel shared([] {
        me::ChannelOptions options = me::defaultChannelOptions();
        options.enumerate = [](me::DeviceCache& cache) {
            ++enumerations;
            cache.enumerate();
        };
        return options;
    }());
    return shared;
}

// Kept for the life of the process, as the devices' contexts are: every copy uses them and none
// closes them.
std::vector<std::unique_ptr<me::SharedGpuClient>>& clients() {
    static auto* made = new std::vector<std::unique_ptr<me::SharedGpuClient>>;
    return *made;
}

} // namespace

// Builds the clients, then starts them all.
extern "C" __attribute__((visibility("default"))) void probeMakeClients(int count) {
    for (int i = 0; i < count; ++i)
        clients().push_back(std::make_unique<me::SharedGpuClient>(channel()));
    for (const auto& client : clients())
        client->start();
}

extern "C" __attribute__((visibility("default"))) ProbeDevice probePick(int client) {
    const std::shared_ptr<me::GpuDevice> device = clients().at(std::size_t(client))->pickDevice();
    const auto* openCl = dynamic_cast<const me::OpenClDevice*>(device.get());
    return {device->framework, device->status.code, device->status.detail,
            openCl ? static_cast<void*>(openCl->context()) : nullptr};
}

extern "C" __attribute__((visibility("default"))) int probeEnumerations() {
    return enumerations.load();
}

// The device listing of problem reports, into `out` (zero-terminated, cut to fit).
extern "C" __attribute__((visibility("default"))) void probeDeviceListing(char* out,
                                                                          std::size_t size) {
    const std::string text = me::diagnosticInfo().describeDevices(3, false);
    std::strncpy(out, text.c_str(), size - 1);
    out[size - 1] = '\0';
}
