#pragma once

// Pass tests read parameter blocks by their wire offsets and fill and read textures of either
// GPU pixel type as floats (halves exact for the values the tests use).

#include "gpu/passes/core/texture_handle.h"
#include "pocl_pass_fixture.h"
#include "runtime/values/vector_math.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace me::test {

template <class T>
T blockField(const std::vector<unsigned char>& block, std::size_t offset) {
    T value;
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

inline bool fillTexels(PassContext& context, TextureHandle& texture,
                       const std::vector<float>& rgba) {
    if (context.gpuPixelType() == 0)
        return fillTexture(texture, rgba);
    std::vector<std::uint16_t> halves(rgba.size());
    std::transform(rgba.begin(), rgba.end(), halves.begin(), floatToHalf);
    return texture.texture() &&
           fillTexture(texture, halves.data(), std::uint64_t(texture.texture()->region.width) * 8);
}

inline std::vector<float> readTexels(PassContext& context, TextureHandle& texture) {
    if (context.gpuPixelType() == 0)
        return readTextureFloats(context, texture);
    const std::vector<unsigned char> bytes = readTextureBytes(context, texture);
    std::vector<float> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint16_t h;
        std::memcpy(&h, &bytes[2 * i], 2);
        out[i] = halfToFloat(h);
    }
    return out;
}

} // namespace me::test
