#pragma once

// Single kernels of the plug-in's programs on the PoCL pass context, with blocks and bindings
// written by the test rather than by a pass, so each kernel is checked on its own.

#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "pocl_pass_fixture.h"
#include "runtime/errors/error_context.h"
#include "texel_reference.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

namespace me::test {

// A float texture holding the picture.
inline TextureHandle uploaded(PassContext& context, const Picture& picture, std::int32_t filter,
                              std::int32_t addressMode) {
    TextureHandle handle;
    EXPECT_TRUE(handle.create(context, "picture", {0, 0, picture.width, picture.height}, filter,
                              addressMode, addressMode));
    EXPECT_TRUE(fillTexture(handle, {picture.texels.front().data(), picture.texels.size() * 4}));
    return handle;
}

inline Picture downloaded(PassContext& context, TextureHandle& handle) {
    const std::vector<float> floats = readTextureFloats(context, handle);
    const OutputRegion& r = handle.texture()->region;
    Picture picture(r.width, r.height);
    std::memcpy(picture.texels.data(), floats.data(),
                std::min(floats.size() * sizeof(float), picture.texels.size() * sizeof(Texel)));
    return picture;
}

// Executes a shader-table entry once over the region; the block starts with a PassHeader,
// which execution fills with the value, the region's size and the context's fields.
template <typename Block>
void runKernel(PassContext& context, int entry, Block block,
               std::initializer_list<TextureHandle*> inputs, TextureHandle& output,
               const OutputRegion& region, float value = 0) {
    static_assert(sizeof(Block) >= kPassHeaderBytes);
    std::vector<TextureBinding> bindings;
    for (TextureHandle* input : inputs)
        bindings.push_back({TextureBinding::kRead, input, false});
    bindings.push_back({TextureBinding::kWritten, &output, false});
    context.shaderTable->entry(entry).execute(context, &block, sizeof block, bindings, {}, region,
                                              value);
    EXPECT_TRUE(currentErrorContext().isClear()) << "entry " << entry;
}

// Every texel of the region within the tolerance of the reference, and every texel outside it
// still the sentinel.
inline void expectRegion(const Picture& out, const Picture& expected, const OutputRegion& region,
                         float tolerance, float sentinel) {
    int mismatches = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (std::size_t c = 0; c < 4; ++c) {
                const bool inside = x < region.width && y < region.height;
                const float want = inside ? expected.at(x, y)[c] : sentinel;
                const float got = out.at(x, y)[c];
                const bool ok = tolerance == 0 ? got == want : std::fabs(got - want) <= tolerance;
                if (!ok && ++mismatches <= 5)
                    ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << c << ": " << got
                                  << ", expected " << want;
            }
    EXPECT_EQ(mismatches, 0);
}

} // namespace me::test
