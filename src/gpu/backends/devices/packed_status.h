#pragma once

#include <cstdint>

namespace me {

// The state of a device: a code (0 = success) and a code-specific detail. Also passed as one
// 64-bit word with the code in the low half.
struct PackedStatus {
    std::int32_t code = 0;
    std::int32_t detail = 0;

    PackedStatus& set(std::int32_t newCode, std::int32_t newDetail = 0) {
        code = newCode;
        detail = newDetail;
        return *this;
    }
    void init(std::int32_t newCode, std::int32_t newDetail = 0) { set(newCode, newDetail); }
    void clear() { set(0, 0); }
    bool ok() const { return code == 0; }
    bool failed() const { return code != 0; }

    std::uint64_t word() const {
        return std::uint64_t(std::uint32_t(code)) | std::uint64_t(std::uint32_t(detail)) << 32;
    }
    static PackedStatus fromWord(std::uint64_t word) {
        return {std::int32_t(std::uint32_t(word)), std::int32_t(std::uint32_t(word >> 32))};
    }

    friend bool operator==(const PackedStatus&, const PackedStatus&) = default;
};

// Device status codes.
namespace device_status {
inline constexpr std::int32_t kNotOpened = 90011;
inline constexpr std::int32_t kFieldsUnreadable = 90012;       // a stored device's own fields
inline constexpr std::int32_t kHostFrameworkUnknown = 90013;   // detail: the host's code
inline constexpr std::int32_t kStoredFrameworkUnknown = 90014; // detail: the stored framework
inline constexpr std::int32_t kNotOpenable = 90015;
inline constexpr std::int32_t kNoSharedDevice = 90016;
inline constexpr std::int32_t kEnumerationTimedOut = 90017;
inline constexpr std::int32_t kSharedListUnavailable = 90018;
inline constexpr std::int32_t kSharedListLate = 90019;
inline constexpr std::int32_t kCudaCountUnreadable = 90021; // detail: the CUDA error
inline constexpr std::int32_t kCudaDriverTooOld = 90022;
} // namespace device_status

} // namespace me
