#pragma once

#include "gpu/backends/cache/program_cache_keys.h"

#include <cstdint>
#include <string_view>

namespace me {

// What the cache key of a CUDA program hashes of its device: the device's name and the driver
// version as the runtime reports them now. Neither query is tested: a failed one leaves its
// output zeroed, so the key hashes an empty name or version 0.
CudaDeviceFacts cudaCacheFacts(std::int32_t ordinal);
std::uint64_t cudaProgramCacheKey(std::int32_t ordinal, std::string_view code);

} // namespace me
