#pragma once

#include "runtime/values/vector_math.h"

#include <cmath>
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

// (R, G, B) of a packed 0xRRGGBB colour, each over the channel divisor.
inline Vec3f packedColourToVec3(std::uint32_t packed) {
    const Vec4f c = packedColourToVec4(packed, 0.0f);
    return {c.x, c.y, c.z};
}

// packedColourToVec4 with each colour channel raised to kGamma, keeping its sign.
inline Vec4f packedColourToLinearVec4(std::uint32_t packed, float alpha) {
    const auto linear = [](float c) { return std::copysign(std::pow(std::fabs(c), kGamma), c); };
    const Vec4f c = packedColourToVec4(packed, alpha);
    return {linear(c.x), linear(c.y), linear(c.z), alpha};
}

} // namespace me
