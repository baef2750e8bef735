/*
 * Reads the CUDA versions once per process and derives from them whether a driver exists and is
 * new enough.
 */
#include "gpu/backends/cuda/cuda_driver_info.h"

#include "gpu/backends/cuda/cuda_api.h"
#include "runtime/values/version.h"

namespace me {

CudaDriverInfo CudaDriverInfo::of(std::int32_t driverVersion, std::int32_t runtimeVersion) {
    // A driver version of 11070 gives present but not usable; 0 gives neither. The runtime version
    // affects neither flag.
    return {driverVersion, runtimeVersion, driverVersion != 0, driverVersion >= kFirstUsableDriver};
}

CudaDriverInfo CudaDriverInfo::query() {
    static const CudaDriverInfo facts = [] {
        // Failures leave the versions at 0: no driver, nothing to use.
        int driver = 0, runtime = 0;
        const cuda::CudaRuntimeEntries& rt = cuda::cudaApi().runtime;
        (void)rt.cudaDriverGetVersion(&driver);
        (void)rt.cudaRuntimeGetVersion(&runtime);
        return of(driver, runtime);
    }();
    return facts;
}

std::string versionText(std::int32_t version) {
    // The remainder is not padded: 12004 gives 12 and 4 around the separator.
    return std::to_string(version / 1000) + Version::kSeparator + std::to_string(version % 1000);
}

} // namespace me
