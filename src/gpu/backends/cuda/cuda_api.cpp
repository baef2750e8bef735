/*
 * Gives callers one table of CUDA calls that can be used whether or not CUDA was loaded. cudaApi
 * hands out the loaded table when there is one; otherwise it hands out a substitute whose calls
 * return an error and leave their output arguments untouched. Callers therefore have to set
 * outputs beforehand and look at the result.
 */
#include "gpu/backends/cuda/cuda_api.h"

namespace me::cuda {
namespace {

// Converts to a function pointer of any of the entries' signatures.
constexpr auto kAbsent = [](auto...) -> std::int32_t { return cudaErrorNoDevice; };

CudaEntries absentEntries() {
    // An entry added to either structure needs its own assignment here, or the substitute table
    // would lack the failing call for it.
    CudaEntries e;
    CudaRuntimeEntries& r = e.runtime;
    r.cudaDriverGetVersion = kAbsent;
    r.cudaRuntimeGetVersion = kAbsent;
    r.cudaGetDeviceCount = kAbsent;
    r.cudaGetDeviceProperties = kAbsent;
    r.cudaSetDevice = kAbsent;
    r.cudaMalloc = kAbsent;
    r.cudaHostAlloc = kAbsent;
    r.cudaFree = kAbsent;
    r.cudaFreeHost = kAbsent;
    r.cudaMemcpy = kAbsent;
    r.cudaMemcpyAsync = kAbsent;
    r.cudaMemcpy2D = kAbsent;
    r.cudaDeviceSynchronize = kAbsent;
    r.cudaGetLastError = kAbsent;
    r.cudaHostGetDevicePointer = kAbsent;
    r.cudaCreateTextureObject = kAbsent;
    r.cudaDestroyTextureObject = kAbsent;
    CudaDriverEntries& d = e.driver;
    d.cuCtxCreate = kAbsent;
    d.cuCtxDestroy = kAbsent;
    d.cuCtxPushCurrent = kAbsent;
    d.cuCtxPopCurrent = kAbsent;
    d.cuStreamCreate = kAbsent;
    d.cuStreamDestroy = kAbsent;
    d.cuLinkCreate = kAbsent;
    d.cuLinkAddData = kAbsent;
    d.cuLinkComplete = kAbsent;
    d.cuLinkDestroy = kAbsent;
    d.cuModuleLoadDataEx = kAbsent;
    d.cuModuleGetFunction = kAbsent;
    d.cuLaunchKernel = kAbsent;
    return e;
}

} // namespace

const CudaEntries& cudaApi() {
    if (const CudaEntries* loaded = cudaEntries())
        return *loaded;
    static const CudaEntries absent = absentEntries();
    return absent;
}

} // namespace me::cuda
