#pragma once

#include "runtime/values/vector_math.h"

#include <cstdint>

namespace me {

inline constexpr float kChannelDivisor = 255.0f;

// (R, G, B) of a packed 0xRRGGBB colour, each over the channel divisor, then the alpha; a top
// byte is ignored.
inline Vec4f packedColourToVec4(std::uint32_t packed, float alpha) {
    return {float((packed >> 16) & 0xff) / kChannelDivisor,
            float((packed >> 8) & 0xff) / kChannelDivisor, float(packed & 0xff) / kChannelDivisor,
            alpha};
}

} // namespace me
