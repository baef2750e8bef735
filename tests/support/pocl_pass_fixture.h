#pragma once

// Pass tests on the PoCL device: a pass context with the process's shader table and its
// parameter and constant buffers, and texture fill and read-back. Built programs are shared by
// every context of the process, and PoCL's compiler cache by every test process of the build.

#include "gpu/passes/core/pass_context.h"
#include "pocl_device.h"

#include <cstdint>
#include <span>
#include <vector>

namespace me {
class ShaderTable;
class TextureHandle;
} // namespace me

namespace me::test {

// OpenCL programs made from here on come from one compiled-program cache of the build, so only
// the first test process to run a program compiles it.
void shareCompiledPrograms();

// Registered with every group; never destroyed, so no program is released after PoCL is gone.
ShaderTable& poclShaderTable();

// Gives the context the PoCL device, the table and its two buffers; false without a usable
// device or when a buffer could not be allocated.
bool preparePoclContext(PassContext& context, std::int32_t gpuPixelType = 0);

struct PoclPassContext : PassContext {
    explicit PoclPassContext(std::int32_t gpuPixelType = 0)
        : ready(preparePoclContext(*this, gpuPixelType)) {}
    bool ready;
};

// Writes the texture's pixels from rows `pitch` bytes apart, memory row 0 into texture row 0.
bool fillTexture(const TextureHandle& texture, const void* pixels, std::uint64_t pitch);
// Four floats per pixel, rows dense; for textures of pixel type 0.
bool fillTexture(const TextureHandle& texture, std::span<const float> rgba);
// The texture's pixels in dense rows of its own pixel type.
std::vector<unsigned char> readTextureBytes(PassContext& context, TextureHandle& texture);
std::vector<float> readTextureFloats(PassContext& context, TextureHandle& texture);

} // namespace me::test

#define ME_REQUIRE_POCL_CONTEXT(name, ...)                                                         \
    ::me::test::PoclPassContext name{__VA_ARGS__};                                                 \
    ASSERT_TRUE(name.ready) << "no usable OpenCL device"
