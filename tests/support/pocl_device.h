#pragma once

// The PoCL device of the test process, enumerated once and shared by the tests, and the few
// OpenCL calls that tests make beside the plug-in's table.

#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "platform/dynamic_library.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace me::test {

inline DeviceCache& poclCache() {
    static DeviceCache* cache = [] {
#ifdef ME_TEST_POCL_CACHE_DIR
        // One compiler cache for every test process of the build: each process would otherwise
        // compile the same programs again.
        setenv("POCL_CACHE_DIR", ME_TEST_POCL_CACHE_DIR, 1);
#endif
        auto* made = new DeviceCache; // shared by the process's tests, never closed
        made->enumerate();
        return made;
    }();
    return *cache;
}

inline std::shared_ptr<OpenClDevice> poclDevice() {
    DeviceCache& cache = poclCache();
    if (cache.openClDevices.empty())
        return nullptr;
    return std::dynamic_pointer_cast<OpenClDevice>(cache.openClDevices.front());
}

inline platform::DynamicLibrary& systemOpenCl() {
    static platform::DynamicLibrary library = [] {
        platform::DynamicLibrary l;
        (void)l.open("libOpenCL.so.1"); // without it every call fails
        return l;
    }();
    return library;
}

// clGetMemObjectInfo, which the plug-in never calls.
inline cl_int memObjectInfo(cl_mem memory, cl_mem_info parameter, std::size_t size, void* value) {
    static auto fn = systemOpenCl().function<decltype(&::clGetMemObjectInfo)>("clGetMemObjectInfo");
    return fn ? fn(memory, parameter, size, value, nullptr) : CL_INVALID_VALUE;
}

// A blocking clEnqueueWriteImage of a whole 2D image with rows `pitch` bytes apart.
inline cl_int writeImage(cl_command_queue queue, cl_mem image, std::size_t width,
                         std::size_t height, std::size_t pitch, const void* pixels) {
    static auto fn =
        systemOpenCl().function<decltype(&::clEnqueueWriteImage)>("clEnqueueWriteImage");
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {width, height, 1};
    return fn ? fn(queue, image, CL_TRUE, origin, region, pitch, 0, pixels, 0, nullptr, nullptr)
              : CL_INVALID_VALUE;
}

} // namespace me::test

#define ME_REQUIRE_POCL(device)                                                                    \
    const auto device = ::me::test::poclDevice();                                                  \
    ASSERT_TRUE(device && device->usable()) << "no usable OpenCL device"
