#pragma once

#include "gpu/backends/cuda/cuda_entries.h"

namespace me::cuda {

// The loaded CUDA entries or, in a process without CUDA, entries that change nothing and fail
// with "no device" (100 in both interfaces), so callers need no test of their own.
const CudaEntries& cudaApi();

} // namespace me::cuda
