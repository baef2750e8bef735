// Loads the CUDA libraries named by the settings, as the plug-in does, and prints what it got:
// "none", or "loaded <driver version> <runtime version>". With the argument "facts" it prints
// the process's driver facts instead: "<driver> <runtime> <present> <usable> <available>".

#include "gpu/backends/cuda/cuda_driver_info.h"
#include "gpu/backends/cuda/cuda_entries.h"
#include "gpu/backends/devices/gpu_frameworks.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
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
