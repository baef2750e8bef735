#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace me {

enum GpuFramework : std::int32_t { kFrameworkNone = 0, kFrameworkOpenCl = 1, kFrameworkCuda = 2 };

// Names a GPU device independently of any process or object.
struct DeviceKey {
    std::int32_t index = 0;     // place of the device within its back-end (or the host's index)
    std::int32_t framework = 0; // GpuFramework
    std::uint8_t isOwn = 0;     // 1: enumerated by the plug-in; 0: handed over by the host

    friend bool operator==(const DeviceKey&, const DeviceKey&) = default;
    friend auto operator<=>(const DeviceKey&, const DeviceKey&) = default;

    // "O" or "H", then the framework letter, then the index: "Oo0", "Hc1".
    std::string toText() const;
};

// 'o' for OpenCL, 'c' for CUDA, '?' for anything else.
char frameworkLetter(std::int32_t framework);

} // namespace me
