/*
 * Asks OpenCL about a device and its platform, then derives the values by which devices are
 * ranked. query() reads the texts and numbers first, because the vendor class needs both vendor
 * texts and the preference needs the class. ranksBefore() then compares two filled records. The
 * queries go through openClApi(), so the table must be loaded first.
 */
#include "gpu/backends/opencl/opencl_device_info.h"

#include <cstdio>

namespace me {
namespace {

// substr() stops at the end of the text, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A text query: the size first, then the text. A size of 1 or less is an empty text.
template <typename Query>
void queryText(Query&& query, std::string& text) {
    std::size_t size = 0;
    // A failure here leaves the old text in place, while a failure of the second query clears it.
    if (query(0, nullptr, &size) != CL_SUCCESS)
        return;
    if (size <= 1) {
        text.clear();
        return;
    }
    // Room for the terminating zero that OpenCL writes.
    std::string buffer(size, '\0');
    if (query(size, buffer.data(), nullptr) != CL_SUCCESS) {
        text.clear();
        return;
    }
    // The reported size includes the terminating zero: a four-letter name reports 5, and 4
    // characters are kept.
    text.assign(buffer.data(), size - 1);
}

// T must be the exact type that OpenCL defines for the parameter, since its size is passed along
// as the room for the answer.
template <typename T>
bool deviceValue(cl_device_id device, cl_device_info parameter, T& value) {
    return openClApi().clGetDeviceInfo(device, parameter, sizeof value, &value, nullptr) ==
           CL_SUCCESS;
}

} // namespace

void OpenClDeviceInfo::platformText(cl_platform_info parameter, std::string& text) const {
    queryText(
        [&](std::size_t size, void* value, std::size_t* sizeOut) {
            return openClApi().clGetPlatformInfo(platform, parameter, size, value, sizeOut);
        },
        text);
}

void OpenClDeviceInfo::deviceText(cl_device_info parameter, std::string& text) const {
    queryText(
        [&](std::size_t size, void* value, std::size_t* sizeOut) {
            return openClApi().clGetDeviceInfo(device, parameter, size, value, sizeOut);
        },
        text);
}

// Also refreshes deviceVersion. "OpenCL 1.2 pocl" gives 1.2 and returns 1; a text that does not
// fit the pattern gives version 0, which is below the minimum that OpenClDevice::open() accepts.
int OpenClDeviceInfo::readVersion(float& version) {
    deviceText(CL_DEVICE_VERSION, deviceVersion);
    version = 0;
    const int scanned =
        std::sscanf(deviceVersion.c_str(), opencl_ranking::kVersionPattern, &version);
    if (scanned != 1)
        version = 0;
    return scanned;
}

std::string OpenClDeviceInfo::buildOptions() const {
    return std::string(vendorClass == 1 ? opencl_ranking::kSecondVendorBuildOptions
                                        : opencl_ranking::kBuildOptions);
}

void OpenClDeviceInfo::query(cl_platform_id givenPlatform, cl_device_id givenDevice) {
    // The device is asked only when the caller names no platform; if that fails, the platform
    // texts are left as they were.
    if (!givenPlatform && givenDevice) {
        cl_platform_id own = nullptr;
        givenPlatform = deviceValue(givenDevice, CL_DEVICE_PLATFORM, own) ? own : nullptr;
    }
    // Set before the text queries, which read this member; the same holds for device below.
    platform = givenPlatform;
    if (platform) {
        platformText(CL_PLATFORM_NAME, platformName);
        platformText(CL_PLATFORM_VENDOR, platformVendor);
        platformText(CL_PLATFORM_VERSION, platformVersion);
        platformText(CL_PLATFORM_PROFILE, platformProfile);
    }
    device = givenDevice;
    deviceText(CL_DEVICE_NAME, deviceName);
    deviceText(CL_DEVICE_VENDOR, deviceVendor);
    readVersion(openClVersion);
    deviceText(CL_DRIVER_VERSION, driverVersion);
    // A failed query counts as 0, which makes the power 0 too. 16 units at 1500 MHz give 24000.
    cl_uint units = 0;
    cl_uint clock = 0;
    computeUnits =
        deviceValue(device, CL_DEVICE_MAX_COMPUTE_UNITS, units) ? std::int32_t(units) : 0;
    clockMhz = deviceValue(device, CL_DEVICE_MAX_CLOCK_FREQUENCY, clock) ? std::int32_t(clock) : 0;
    // A 32-bit product that wraps like the device's own arithmetic, without overflow.
    computePower = std::int32_t(std::uint32_t(computeUnits) * std::uint32_t(clockMhz));
    vendorClass = openClVendorClass(platformVendor, deviceVendor);
    preferred = openClPreferred(vendorClass != 0, platformName);
}

std::int32_t openClVendorClass(std::string_view platformVendor, std::string_view deviceVendor) {
    using namespace opencl_ranking;
    // Both texts are tested for the first prefix before the second is tried, so a second-vendor
    // device on a first-vendor platform is class 0.
    if (startsWith(platformVendor, kFirstVendorPrefix) ||
        startsWith(deviceVendor, kFirstVendorPrefix))
        return 0;
    if (startsWith(platformVendor, kSecondVendorPrefix) ||
        startsWith(deviceVendor, kSecondVendorPrefix))
        return 1;
    return 2;
}

std::int32_t openClPreferred(bool vendorClassNotZero, std::string_view platformName) {
    if (vendorClassNotZero)
        return 1;
    return startsWith(platformName, opencl_ranking::kPlatformNamePrefix) ? 0 : 1;
}

// A greater value wins at each step, and a later step counts only when the earlier ones tie. A
// device with preferred 1 and version 1.2 ranks before one with preferred 0 and version 3.0.
bool ranksBefore(const OpenClDeviceInfo& a, const OpenClDeviceInfo& b) {
    if (a.preferred != b.preferred)
        return a.preferred > b.preferred;
    // NaN versions compare as equal.
    if (a.openClVersion > b.openClVersion)
        return true;
    if (a.openClVersion < b.openClVersion)
        return false;
    if (a.vendorClass != b.vendorClass)
        return a.vendorClass > b.vendorClass;
    // Strictly greater, so two devices that tie on everything give false both ways, as a sort
    // needs.
    return a.computePower > b.computePower;
}

bool isSecondVendorDevice(cl_device_id device) {
    // Only the handle is set, which avoids the full set of queries. The platform's vendor is not
    // considered here, unlike in openClVendorClass().
    OpenClDeviceInfo info;
    info.device = device;
    std::string vendor;
    info.deviceText(CL_DEVICE_VENDOR, vendor);
    return startsWith(vendor, opencl_ranking::kSecondVendorPrefix);
}

} // namespace me
