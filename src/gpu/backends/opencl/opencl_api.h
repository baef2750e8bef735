#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include "platform/dynamic_library.h"

#include <CL/cl.h>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

namespace me {

// The 32 OpenCL functions the back-end calls, in the table's order.
#define ME_OPENCL_ENTRIES(X)                                                                       \
    X(clBuildProgram)                                                                              \
    X(clCreateBuffer)                                                                              \
    X(clCreateCommandQueue)                                                                        \
    X(clCreateContext)                                                                             \
    X(clCreateImage)                                                                               \
    X(clCreateKernel)                                                                              \
    X(clCreateProgramWithBinary)                                                                   \
    X(clCreateProgramWithSource)                                                                   \
    X(clCreateSampler)                                                                             \
    X(clEnqueueCopyBufferRect)                                                                     \
    X(clEnqueueCopyBuffer)                                                                         \
    X(clEnqueueCopyImageToBuffer)                                                                  \
    X(clEnqueueMapBuffer)                                                                          \
    X(clEnqueueNDRangeKernel)                                                                      \
    X(clEnqueueReadBufferRect)                                                                     \
    X(clEnqueueReadBuffer)                                                                         \
    X(clEnqueueUnmapMemObject)                                                                     \
    X(clEnqueueWriteBuffer)                                                                        \
    X(clFinish)                                                                                    \
    X(clGetDeviceIDs)                                                                              \
    X(clGetDeviceInfo)                                                                             \
    X(clGetKernelWorkGroupInfo)                                                                    \
    X(clGetPlatformIDs)                                                                            \
    X(clGetPlatformInfo)                                                                           \
    X(clGetProgramInfo)                                                                            \
    X(clGetProgramBuildInfo)                                                                       \
    X(clReleaseCommandQueue)                                                                       \
    X(clReleaseContext)                                                                            \
    X(clReleaseKernel)                                                                             \
    X(clReleaseMemObject)                                                                          \
    X(clReleaseSampler)                                                                            \
    X(clSetKernelArg)

// The process-wide OpenCL entry table. The plug-in never links OpenCL: the loader library is
// opened at run time, once per process, and the back-end is there only when every entry
// resolved. Loading is never retried.
class OpenClApi {
public:
    static constexpr std::size_t kEntryCount = 32;

#define ME_OPENCL_ENTRY(name) decltype(&::name) name = nullptr;
    ME_OPENCL_ENTRIES(ME_OPENCL_ENTRY)
#undef ME_OPENCL_ENTRY

    // Loads the table on the first call in the process; every call returns whether it loaded.
    bool ensureLoaded();
    // Whether the table loaded, without loading it.
    bool isLoaded() const {
        return loaded_.load(std::memory_order_acquire);
    }
    // One character per entry in table order: '1' resolved, '0' not.
    std::string entryMap() const;
    std::size_t resolvedEntries() const;

private:
    void load();

    platform::DynamicLibrary library_;
    std::atomic<bool> loaded_{false};
    std::once_flag loadOnce_;
};

OpenClApi& openClApi();
bool isOpenClLoaded();
// Starts the back-end: loads the table on the first call and logs whether it loaded.
void initOpenCl();

} // namespace me
