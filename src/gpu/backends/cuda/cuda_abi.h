#pragma once

// The binary interface of the CUDA runtime (version 13) and driver as the plug-in uses them:
// handle and result types, the constants it passes or tests, the signatures of the entries it
// loads, and the byte layout of the three runtime structures it fills or reads. The plug-in
// (src/gpu/backends/cuda/) and the CUDA stand-in (standins/cuda/) both include this header and
// nothing else of each other, so it includes nothing of the plug-in.
//
// The structures are byte buffers with offsets, read and written through load/store: the
// plug-in touches a handful of their fields and keeps no copy of the rest of the layout.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace me::cuda {

// ---------------------------------------------------------------------------------------------
// Types

using cudaError_t = std::int32_t; // runtime results
using CUresult = std::int32_t;    // driver results
using CUdevice = std::int32_t;    // a device ordinal
using cudaMemcpyKind = std::int32_t;
using CUjit_option = std::int32_t;
using CUjitInputType = std::int32_t;
using cudaTextureObject_t = std::uint64_t;

struct CUctx_st;
struct CUstream_st;
struct CUmod_st;
struct CUfunc_st;
struct CUlinkState_st;
using CUcontext = CUctx_st*;
using CUstream = CUstream_st*;
using cudaStream_t = CUstream_st*; // a runtime stream is a driver stream
using CUmodule = CUmod_st*;
using CUfunction = CUfunc_st*;
using CUlinkState = CUlinkState_st*;

// ---------------------------------------------------------------------------------------------
// Results

inline constexpr cudaError_t cudaSuccess = 0;
inline constexpr cudaError_t cudaErrorInvalidValue = 1;
inline constexpr cudaError_t cudaErrorMemoryAllocation = 2;
inline constexpr cudaError_t cudaErrorInvalidPitchValue = 12;
inline constexpr cudaError_t cudaErrorNoDevice = 100;
inline constexpr cudaError_t cudaErrorInvalidDevice = 101;
inline constexpr cudaError_t cudaErrorInvalidResourceHandle = 400;

inline constexpr CUresult CUDA_SUCCESS = 0;
inline constexpr CUresult CUDA_ERROR_INVALID_VALUE = 1;
inline constexpr CUresult CUDA_ERROR_OUT_OF_MEMORY = 2;
inline constexpr CUresult CUDA_ERROR_INVALID_DEVICE = 101;
inline constexpr CUresult CUDA_ERROR_INVALID_IMAGE = 200;
inline constexpr CUresult CUDA_ERROR_INVALID_CONTEXT = 201;
inline constexpr CUresult CUDA_ERROR_INVALID_PTX = 218;
inline constexpr CUresult CUDA_ERROR_INVALID_HANDLE = 400;
inline constexpr CUresult CUDA_ERROR_NOT_FOUND = 500;

// ---------------------------------------------------------------------------------------------
// Flags and enumerations

inline constexpr unsigned cudaHostAllocPortable = 1;
inline constexpr unsigned cudaHostAllocMapped = 2;
inline constexpr cudaMemcpyKind cudaMemcpyDefault = 4;
inline constexpr unsigned CU_CTX_MAP_HOST = 8;

// Link and module-load options. A value travels in the option's slot of the value array, and
// the driver writes its answers back into that slot: the wall time as a float in the slot's
// low 32 bits, the log length as a pointer-sized number.
inline constexpr CUjit_option CU_JIT_WALL_TIME = 2;
inline constexpr CUjit_option CU_JIT_ERROR_LOG_BUFFER = 5;
inline constexpr CUjit_option CU_JIT_ERROR_LOG_BUFFER_SIZE_BYTES = 6;
inline constexpr CUjitInputType CU_JIT_INPUT_PTX = 1;

inline constexpr std::int32_t cudaResourceTypePitch2D = 3;
inline constexpr std::int32_t cudaChannelFormatKindFloat = 2;
inline constexpr std::int32_t cudaAddressModeWrap = 0;
inline constexpr std::int32_t cudaAddressModeClamp = 1;
inline constexpr std::int32_t cudaAddressModeMirror = 2;
inline constexpr std::int32_t cudaAddressModeBorder = 3;
inline constexpr std::int32_t cudaFilterModePoint = 0;
inline constexpr std::int32_t cudaFilterModeLinear = 1;
inline constexpr std::int32_t cudaReadModeElementType = 0;

// ---------------------------------------------------------------------------------------------
// Structures as byte layouts

template <typename T>
T load(const void* base, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
    return value;
}

template <typename T>
void store(void* base, std::size_t offset, T value) {
    std::memcpy(static_cast<unsigned char*>(base) + offset, &value, sizeof value);
}

// cudaDeviceProp. The runtime writes the whole structure, which grows between releases, so it
// is read into a zeroed buffer larger than any release's structure.
namespace device_prop {
inline constexpr std::size_t kBufferBytes = 4096;
inline constexpr std::size_t kName = 0; // char[256], zero-terminated
inline constexpr std::size_t kNameBytes = 256;
inline constexpr std::size_t kTotalGlobalMem = 288;        // size_t
inline constexpr std::size_t kMajor = 360;                 // int
inline constexpr std::size_t kMinor = 364;                 // int
inline constexpr std::size_t kTexturePitchAlignment = 376; // size_t
} // namespace device_prop

// cudaResourceDesc with its pitch2D member in use.
namespace resource_desc {
inline constexpr std::size_t kBytes = 144;
inline constexpr std::size_t kResType = 0;       // int
inline constexpr std::size_t kDevPtr = 8;        // void*
inline constexpr std::size_t kChannelX = 16;     // int: bits of channel 0 (cudaChannelFormatDesc)
inline constexpr std::size_t kChannelY = 20;     // int
inline constexpr std::size_t kChannelZ = 24;     // int
inline constexpr std::size_t kChannelW = 28;     // int
inline constexpr std::size_t kChannelKind = 32;  // int
inline constexpr std::size_t kWidth = 40;        // size_t
inline constexpr std::size_t kHeight = 48;       // size_t
inline constexpr std::size_t kPitchInBytes = 56; // size_t
} // namespace resource_desc

// cudaTextureDesc.
namespace texture_desc {
inline constexpr std::size_t kBytes = 72;
inline constexpr std::size_t kAddressMode0 = 0; // int, one per axis
inline constexpr std::size_t kAddressMode1 = 4;
inline constexpr std::size_t kAddressMode2 = 8;
inline constexpr std::size_t kFilterMode = 12;       // int
inline constexpr std::size_t kReadMode = 16;         // int
inline constexpr std::size_t kNormalizedCoords = 40; // int
} // namespace texture_desc

// ---------------------------------------------------------------------------------------------
// Entry signatures

namespace runtime_fn {
using DriverGetVersion = cudaError_t (*)(int* version);
using RuntimeGetVersion = cudaError_t (*)(int* version);
using GetDeviceCount = cudaError_t (*)(int* count);
using GetDeviceProperties = cudaError_t (*)(void* properties, int device);
using SetDevice = cudaError_t (*)(int device);
using Malloc = cudaError_t (*)(void** pointer, std::size_t size);
using HostAlloc = cudaError_t (*)(void** pointer, std::size_t size, unsigned flags);
using Free = cudaError_t (*)(void* pointer);
using FreeHost = cudaError_t (*)(void* pointer);
using Memcpy = cudaError_t (*)(void* destination, const void* source, std::size_t count,
                               cudaMemcpyKind kind);
using MemcpyAsync = cudaError_t (*)(void* destination, const void* source, std::size_t count,
                                    cudaMemcpyKind kind, cudaStream_t stream);
using Memcpy2D = cudaError_t (*)(void* destination, std::size_t destinationPitch,
                                 const void* source, std::size_t sourcePitch, std::size_t width,
                                 std::size_t height, cudaMemcpyKind kind);
using DeviceSynchronize = cudaError_t (*)();
using GetLastError = cudaError_t (*)();
using HostGetDevicePointer = cudaError_t (*)(void** devicePointer, void* hostPointer,
                                             unsigned flags);
using CreateTextureObject = cudaError_t (*)(cudaTextureObject_t* object, const void* resource,
                                            const void* texture, const void* view);
using DestroyTextureObject = cudaError_t (*)(cudaTextureObject_t object);
} // namespace runtime_fn

namespace driver_fn {
using CtxCreate = CUresult (*)(CUcontext* context, unsigned flags, CUdevice device);
using CtxDestroy = CUresult (*)(CUcontext context);
using CtxPushCurrent = CUresult (*)(CUcontext context);
using CtxPopCurrent = CUresult (*)(CUcontext* context);
using StreamCreate = CUresult (*)(CUstream* stream, unsigned flags);
using StreamDestroy = CUresult (*)(CUstream stream);
using LinkCreate = CUresult (*)(unsigned optionCount, CUjit_option* options, void** values,
                                CUlinkState* state);
using LinkAddData = CUresult (*)(CUlinkState state, CUjitInputType type, void* data,
                                 std::size_t size, const char* name, unsigned optionCount,
                                 CUjit_option* options, void** values);
using LinkComplete = CUresult (*)(CUlinkState state, void** binary, std::size_t* size);
using LinkDestroy = CUresult (*)(CUlinkState state);
using ModuleLoadDataEx = CUresult (*)(CUmodule* module, const void* image, unsigned optionCount,
                                      CUjit_option* options, void** values);
using ModuleGetFunction = CUresult (*)(CUfunction* function, CUmodule module, const char* name);
using LaunchKernel = CUresult (*)(CUfunction function, unsigned gridX, unsigned gridY,
                                  unsigned gridZ, unsigned blockX, unsigned blockY, unsigned blockZ,
                                  unsigned sharedBytes, CUstream stream, void** arguments,
                                  void** extra);
} // namespace driver_fn

} // namespace me::cuda
