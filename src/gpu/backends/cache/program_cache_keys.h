#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Cache keys: the 64-bit text hash of everything that makes a device binary unusable
// elsewhere (program, device, driver, build, plug-in version). The back-ends query the facts;
// the keys are pure functions of them.
namespace me {

// What an OpenCL device says of itself. Texts end at their first zero byte, as the device
// query hands them over; a query that failed leaves the zeroed defaults.
struct OpenClDeviceFacts {
    std::uint32_t vendorId = 0;
    std::string name;
    std::string driverVersion;
};

// What the CUDA runtime says of a device: its name (ending at the first zero byte) and the
// driver version.
struct CudaDeviceFacts {
    std::string name;
    std::int32_t driverVersion = 0;
};

// Vendor id (8 hexadecimal digits of its bytes in memory order), code, device name, driver
// version, build text, plug-in version (likewise), joined by the key separator.
std::string openClProgramCacheKeyText(const OpenClDeviceFacts& device, std::string_view code);
std::uint64_t openClProgramCacheKey(const OpenClDeviceFacts& device, std::string_view code);

// Code, device name, driver version in decimal, build text, plug-in version (8 hexadecimal
// digits of its bytes in memory order), joined by the key separator.
std::string cudaProgramCacheKeyText(std::string_view code, std::string_view deviceName,
                                    std::int32_t driverVersion);
std::uint64_t cudaProgramCacheKey(std::string_view code, std::string_view deviceName,
                                  std::int32_t driverVersion);

} // namespace me
