#pragma once

#include "gpu/backends/cuda/cuda_api.h"
#include "runtime/errors/error_context.h"

#include <utility>

namespace me {

// The checked CUDA calls: skipped while an error is pending; a result other than 0 is reported
// as the code, under the runtime's or the driver's module and the given line.
template <class Call>
bool checkedRuntime(Call&& call, SourceLine line, TraceScope& scope) {
    return checkHostCall(std::forward<Call>(call), module::kCudaRuntime, line, scope);
}

template <class Call>
bool checkedDriver(Call&& call, SourceLine line, TraceScope& scope) {
    return checkHostCall(std::forward<Call>(call), module::kCudaDriver, line, scope);
}

inline const cuda::CudaRuntimeEntries& cudaRuntime() {
    return cuda::cudaApi().runtime;
}

inline const cuda::CudaDriverEntries& cudaDriver() {
    return cuda::cudaApi().driver;
}

} // namespace me
