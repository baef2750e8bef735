#pragma once

// Pictures in and out of textures of a PoCL pass context, for running passes against the
// references of docs/kernels.md.

#include "gpu/passes/core/texture_handle.h"
#include "kernel_runner.h"
#include "pocl_pass_fixture.h"
#include "texel_reference.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace me::test {

inline constexpr float kSentinelValue = -7.0f;
inline constexpr float kFloatTolerance = 1e-5f;

inline TextureHandle uploadedPicture(PassContext& context, const Picture& picture,
                                     std::int32_t filter = 0, std::int32_t addressMode = 0) {
    TextureHandle handle;
    EXPECT_TRUE(handle.create(context, "picture", {0, 0, picture.width, picture.height}, filter,
                              addressMode, addressMode));
    EXPECT_TRUE(fillTexture(handle, {picture.texels.front().data(), picture.texels.size() * 4}));
    return handle;
}

// A texture two pixels wider and taller than the region, every channel the sentinel.
inline TextureHandle sentinelOutput(PassContext& context, const OutputRegion& region) {
    const float s = kSentinelValue;
    return uploadedPicture(context, Picture(region.width + 2, region.height + 2, {s, s, s, s}));
}

inline Picture downloadedPicture(PassContext& context, TextureHandle& handle) {
    const std::vector<float> floats = readTextureFloats(context, handle);
    const OutputRegion& r = handle.texture()->region;
    Picture picture(r.width, r.height);
    std::memcpy(picture.texels.data(), floats.data(),
                std::min(floats.size() * sizeof(float), picture.texels.size() * sizeof(Texel)));
    return picture;
}

// The asymmetric pattern with every channel moved by an offset, so negative values show.
inline Picture shiftedPattern(int w, int h, float offset) {
    Picture p = asymmetricPattern(w, h);
    for (Texel& t : p.texels)
        for (float& c : t)
            c += offset;
    return p;
}

// Runs a pass twice into fresh sentinel outputs: the results must be the same bytes, and
// the first is returned.
template <typename Run>
Picture runTwice(PassContext& context, const OutputRegion& region, Run run) {
    TextureHandle first = sentinelOutput(context, region);
    TextureHandle second = sentinelOutput(context, region);
    run(first);
    run(second);
    EXPECT_TRUE(currentErrorContext().isClear());
    EXPECT_EQ(readTextureBytes(context, first), readTextureBytes(context, second))
        << "two runs differ";
    return downloadedPicture(context, first);
}

inline Texel mixTexel(const Texel& a, const Texel& b, float t) {
    Texel out;
    for (std::size_t c = 0; c < 4; ++c)
        out[c] = a[c] + (b[c] - a[c]) * t;
    return out;
}

} // namespace me::test
