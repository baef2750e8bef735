/*
 * Asks the CUDA runtime for a device's name and the driver version and feeds them, with the
 * program code, into the cache key, so a binary made under another driver version gets a different
 * key.
 */
#include "gpu/backends/cuda/cuda_program_cache.h"

#include "gpu/backends/cuda/cuda_api.h"

#include <cstring>
#include <vector>

namespace me {

CudaDeviceFacts cudaCacheFacts(std::int32_t ordinal) {
    namespace prop = cuda::device_prop;
    const cuda::CudaRuntimeEntries& runtime = cuda::cudaApi().runtime;
    std::vector<unsigned char> properties(prop::kBufferBytes, 0);
    (void)runtime.cudaGetDeviceProperties(properties.data(), ordinal);
    CudaDeviceFacts facts;
    const char* name = reinterpret_cast<const char*>(properties.data() + prop::kName);
    // The length is bounded by the field's size, so a name that fills it without a terminating
    // zero does not run into the next property.
    facts.name.assign(name, strnlen(name, prop::kNameBytes));
    int driverVersion = 0;
    (void)runtime.cudaDriverGetVersion(&driverVersion);
    facts.driverVersion = driverVersion;
    return facts;
}

std::uint64_t cudaProgramCacheKey(std::int32_t ordinal, std::string_view code) {
    const CudaDeviceFacts facts = cudaCacheFacts(ordinal);
    return cudaProgramCacheKey(code, facts.name, facts.driverVersion);
}

} // namespace me
