#pragma once

#include <cstdint>

namespace me {

// How render code asks for memory.
struct AllocOptions {
    // Access bits passed to the provider and the device.
    static constexpr std::uint32_t kSkipCurrentProvider = 0x02;
    static constexpr std::uint32_t kDeviceReadOnly = 0x04;
    static constexpr std::uint32_t kDeviceWriteOnly = 0x08;
    static constexpr std::uint32_t kHostReadOnly = 0x10;
    static constexpr std::uint32_t kHostWriteOnly = 0x20;
    static constexpr std::uint32_t kHostNoAccess = 0x40;

    bool fallback = false; // device memory first, then host memory the device reaches
    std::int32_t kind = 0; // MemoryKind wanted without fallback
    std::uint32_t flags = 0;

    AllocOptions& forDevice() { return set(false, 2); }
    AllocOptions& forDeviceWithFallback() { return set(true, 2); }
    AllocOptions& reset() { return set(false, 0); }
    AllocOptions& forHostVisible() { return set(false, 1); }
    AllocOptions& setFlags(std::uint32_t newFlags) {
        flags = newFlags;
        return *this;
    }

private:
    AllocOptions& set(bool withFallback, std::int32_t newKind) {
        fallback = withFallback;
        kind = newKind;
        return *this;
    }
};

} // namespace me
