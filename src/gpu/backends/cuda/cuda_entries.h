#pragma once

#include "gpu/backends/cuda/cuda_abi.h"

namespace me::cuda {

// The CUDA runtime entries the plug-in calls, bound by these names.
struct CudaRuntimeEntries {
    runtime_fn::DriverGetVersion cudaDriverGetVersion = nullptr;
    runtime_fn::RuntimeGetVersion cudaRuntimeGetVersion = nullptr;
    runtime_fn::GetDeviceCount cudaGetDeviceCount = nullptr;
    runtime_fn::GetDeviceProperties cudaGetDeviceProperties = nullptr;
    runtime_fn::SetDevice cudaSetDevice = nullptr;
    runtime_fn::Malloc cudaMalloc = nullptr;
    runtime_fn::HostAlloc cudaHostAlloc = nullptr;
    runtime_fn::Free cudaFree = nullptr;
    runtime_fn::FreeHost cudaFreeHost = nullptr;
    runtime_fn::Memcpy cudaMemcpy = nullptr;
    runtime_fn::MemcpyAsync cudaMemcpyAsync = nullptr;
    runtime_fn::Memcpy2D cudaMemcpy2D = nullptr;
    runtime_fn::DeviceSynchronize cudaDeviceSynchronize = nullptr;
    runtime_fn::GetLastError cudaGetLastError = nullptr;
    runtime_fn::HostGetDevicePointer cudaHostGetDevicePointer = nullptr;
    runtime_fn::CreateTextureObject cudaCreateTextureObject = nullptr;
    runtime_fn::DestroyTextureObject cudaDestroyTextureObject = nullptr;
};

// The CUDA driver entries, named as the driver's interface names them; the driver exports
// several under a versioned name (cuCtxCreate as cuCtxCreate_v2, ...).
struct CudaDriverEntries {
    driver_fn::CtxCreate cuCtxCreate = nullptr;
    driver_fn::CtxDestroy cuCtxDestroy = nullptr;
    driver_fn::CtxPushCurrent cuCtxPushCurrent = nullptr;
    driver_fn::CtxPopCurrent cuCtxPopCurrent = nullptr;
    driver_fn::StreamCreate cuStreamCreate = nullptr;
    driver_fn::StreamDestroy cuStreamDestroy = nullptr;
    driver_fn::LinkCreate cuLinkCreate = nullptr;
    driver_fn::LinkAddData cuLinkAddData = nullptr;
    driver_fn::LinkComplete cuLinkComplete = nullptr;
    driver_fn::LinkDestroy cuLinkDestroy = nullptr;
    driver_fn::ModuleLoadDataEx cuModuleLoadDataEx = nullptr;
    driver_fn::ModuleGetFunction cuModuleGetFunction = nullptr;
    driver_fn::LaunchKernel cuLaunchKernel = nullptr;
};

struct CudaEntries {
    CudaRuntimeEntries runtime;
    CudaDriverEntries driver;
};

// Both tables, every entry bound; null when the runtime or the driver library named by the
// settings cannot be loaded or lacks an entry, which means the process has no CUDA (one line on
// the trace log says why). The libraries are loaded on the first call in the process and never
// closed; later calls give the same answer.
const CudaEntries* cudaEntries();

} // namespace me::cuda
