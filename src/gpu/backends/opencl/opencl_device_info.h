#pragma once

#include "gpu/backends/opencl/opencl_api.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace me {

// What the plug-in knows of one OpenCL device and its platform, as OpenCL reports them. Failed
// queries leave the initial values.
struct OpenClDeviceInfo {
    OpenClDeviceInfo() = default;
    OpenClDeviceInfo(cl_platform_id platform, cl_device_id device) { query(platform, device); }

    // Fills every field; with a null platform the device's own platform is asked.
    void query(cl_platform_id platform, cl_device_id device);
    void platformText(cl_platform_info parameter, std::string& text) const;
    void deviceText(cl_device_info parameter, std::string& text) const;
    // Reads the version number out of the device's version text again; the scan result.
    int readVersion(float& version);
    // The options that programs for this device are built with.
    std::string buildOptions() const;

    cl_platform_id platform = nullptr;
    std::string platformName;
    std::string platformVendor;
    std::string platformVersion;
    std::string platformProfile;
    std::int32_t preferred = 1;
    cl_device_id device = nullptr;
    std::string deviceVersion;
    float openClVersion = 0;
    std::string deviceName;
    std::string deviceVendor;
    std::int32_t vendorClass = 2;
    std::string driverVersion;
    std::int32_t computeUnits = 0;
    std::int32_t clockMhz = 0;
    std::int32_t computePower = -1;
};

// The ranking: the best device ranks before the others; equal devices do not rank before
// each other.
bool ranksBefore(const OpenClDeviceInfo& a, const OpenClDeviceInfo& b);
// 0 when either vendor begins with the first vendor prefix, 1 with the second, else 2.
std::int32_t openClVendorClass(std::string_view platformVendor, std::string_view deviceVendor);
// 0 only for a class-0 device on a platform whose name begins with the platform prefix.
std::int32_t openClPreferred(bool vendorClassNotZero, std::string_view platformName);
// Whether the device's vendor begins with the second vendor prefix.
bool isSecondVendorDevice(cl_device_id device);

// The fixed texts of the ranking rules.
namespace opencl_ranking {
inline constexpr std::string_view kFirstVendorPrefix = "Intel(R) ";   // 9 characters
inline constexpr std::string_view kSecondVendorPrefix = "Advan";      // 5 characters
inline constexpr std::string_view kPlatformNamePrefix = "Intel(R) O"; // 10 characters
// Reads the number after the leading word of a version text ("OpenCL 1.2 pocl ...").
inline constexpr const char* kVersionPattern = "OpenCL %f";
// Program build options: devices of the second vendor, and every other device.
inline constexpr std::string_view kSecondVendorBuildOptions = "-cl-std=CL1.2 -cl-mad-enable";
inline constexpr std::string_view kBuildOptions = "-cl-std=CL1.2";
} // namespace opencl_ranking

} // namespace me
