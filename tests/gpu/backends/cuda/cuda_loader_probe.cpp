// Loads the CUDA libraries named by the settings, as the plug-in does, and prints what it got:
// "none", or "loaded <driver version> <runtime version>".

#include "gpu/backends/cuda/cuda_entries.h"

#include <cstdio>

int main() {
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
