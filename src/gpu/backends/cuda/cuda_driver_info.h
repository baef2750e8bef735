#pragma once

#include <cstdint>
#include <string>

namespace me {

// The CUDA driver and runtime versions of the process.
struct CudaDriverInfo {
    // Drivers before this version are not used.
    static constexpr std::int32_t kFirstUsableDriver = 11080;

    // Read on the first call in the process (0 and 0 without CUDA); later calls get a copy.
    static CudaDriverInfo query();
    // The facts of these versions.
    static CudaDriverInfo of(std::int32_t driverVersion, std::int32_t runtimeVersion);

    std::int32_t driverVersion = 0; // 0: no CUDA driver
    std::int32_t runtimeVersion = 0;
    bool present = false;
    bool usable = false;
};

// The version's thousands, the version separator, the rest (11080: "11.80").
std::string versionText(std::int32_t version);

} // namespace me
