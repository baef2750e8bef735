// Loads the CUDA libraries named by the settings, as the plug-in does, and prints what it got:
// "none", or "loaded <driver version> <runtime version>". With the argument "facts" it prints
// the process's driver facts instead: "<driver> <runtime> <present> <usable> <available>".
// With "build <ptx file>" it builds a program of that PTX on the first CUDA device through the
// user's compiled-program cache and prints "built <0 or 1> links <link count>"; the driver
// library must be the stand-in, which counts the links.

#include "cuda_standin.h"
#include "gpu/backends/cuda/cuda_context_guard.h"
#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/backends/cuda/cuda_discovery.h"
#include "gpu/backends/cuda/cuda_driver_info.h"
#include "gpu/backends/cuda/cuda_entries.h"
#include "gpu/backends/cuda/cuda_program.h"
#include "gpu/backends/devices/device_registry.h"
#include "gpu/backends/devices/gpu_frameworks.h"
#include "platform/dynamic_library.h"
#include "platform/settings.h"
#include "runtime/text/stored_message.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

int buildProgram(const char* ptxFile) {
    std::ifstream in(ptxFile);
    std::ostringstream ptx;
    ptx << in.rdbuf();
    std::vector<std::uint8_t> stored;
    me::appendStoredRecord(stored, 0, ptx.str(), 1);
    const std::vector<me::PtxImage> images{{50, {stored.data(), stored.size()}}};

    me::DeviceRegistry registry;
    me::addCudaDevices(registry);
    if (registry.order().empty()) {
        std::printf("no device\n");
        return 1;
    }
    me::CudaDevice device(me::PackedStatus{me::device_status::kNotOpened, 0});
    device.status = device.open(registry.order()[0]);
    bool built = false;
    {
        me::CudaContextGuard guard;
        guard.pushDevice(device);
        me::CudaProgram program;
        built = program.build(device, {"TstX", {}, "probe", 0, images}, 0);
    }
    device.close();

    me::platform::DynamicLibrary standin;
    if (!standin.open(me::settingValue(me::Setting::kCudaDriverLibrary)))
        return 1;
    const auto count = standin.function<decltype(&cudaStandinCallCount)>("cudaStandinCallCount");
    const auto callAt = standin.function<decltype(&cudaStandinCallAt)>("cudaStandinCallAt");
    if (!count || !callAt)
        return 1;
    std::size_t links = 0;
    CudaStandinCall call;
    for (std::size_t i = 0; i < count() && callAt(i, &call) == 0; ++i)
        links += std::strcmp(call.function, "cuLinkCreate_v2") == 0 ? 1 : 0;
    std::printf("built %d links %zu\n", int(built), links);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "build") == 0)
        return buildProgram(argv[2]);
    if (argc > 1 && std::strcmp(argv[1], "facts") == 0) {
        const me::CudaDriverInfo facts = me::CudaDriverInfo::query();
        std::printf("%d %d %d %d %d\n", facts.driverVersion, facts.runtimeVersion,
                    int(facts.present), int(facts.usable), int(me::isCudaAvailable()));
        return 0;
    }
    const me::cuda::CudaEntries* cuda = me::cuda::cudaEntries();
    if (!cuda) {
        std::printf("none\n");
        return 0;
    }
    int driver = -1, runtime = -1;
    cuda->runtime.cudaDriverGetVersion(&driver);
    cuda->runtime.cudaRuntimeGetVersion(&runtime);
    std::printf("loaded %d %d\n", driver, runtime);
    return 0;
}
