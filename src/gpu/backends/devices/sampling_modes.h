#pragma once

#include <cstdint>

namespace me {

// What a texture's sampling settings mean; both back-ends translate them the same way. A
// setting outside the known values reads as the first one.
enum class AddressMode : std::int32_t {
    kClampToEdge = 0,
    kRepeat = 1,
    kMirroredRepeat = 2,
    kBorder = 3, // outside the image reads as transparent black
};

enum class FilterMode : std::int32_t {
    kNearest = 0,
    kLinear = 1,
};

constexpr AddressMode addressModeOf(std::int32_t setting) {
    return setting >= 0 && setting <= 3 ? AddressMode(setting) : AddressMode::kClampToEdge;
}

constexpr FilterMode filterModeOf(std::int32_t setting) {
    return setting == 1 ? FilterMode::kLinear : FilterMode::kNearest;
}

} // namespace me
