#pragma once

// The PoCL device of the test process, enumerated once and shared by the tests, and the few
// OpenCL calls that tests make beside the plug-in's table.

#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace me::test {

inline DeviceCache& poclCache() {
    static DeviceCache* cache = [] {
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

// clGetMemObjectInfo, which the plug-in never calls.
inline cl_int memObjectInfo(cl_mem memory, cl_mem_info parameter, std::size_t size, void* value) {
    static platform::DynamicLibrary library = [] {
        platform::DynamicLibrary l;
        (void)l.open("libOpenCL.so.1"); // without it every query fails
        return l;
    }();
    static auto fn = library.function<decltype(&::clGetMemObjectInfo)>("clGetMemObjectInfo");
    return fn ? fn(memory, parameter, size, value, nullptr) : CL_INVALID_VALUE;
}

} // namespace me::test

#define ME_REQUIRE_POCL(device)                                                                    \
    const auto device = ::me::test::poclDevice();                                                  \
    ASSERT_TRUE(device && device->usable()) << "no usable OpenCL device"
