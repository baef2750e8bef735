/*
 * Adapts generic kernel launches to the OpenCL program class. It downcasts the device, turns the
 * texture and buffer bindings into plain argument lists in binding order, and hands these to the
 * program together with the parameter block. A device of another kind makes a build return false
 * and a launch do nothing.
 */
#include "gpu/passes/core/opencl_shader_program.h"

#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/passes/core/opencl_device_texture.h"
#include "gpu/passes/core/owned_memory_ref.h"
#include "gpu/passes/core/texture_handle.h"

#include <algorithm>
#include <vector>

namespace me {
namespace {

const OpenClDeviceTexture* boundTexture(const TextureBinding& binding) {
    return binding.texture ? asOpenClTexture(*binding.texture) : nullptr;
}

} // namespace

bool OpenClShaderProgram::build(GpuDevice& device, const KernelSource& kernel,
                                std::uint64_t options) {
    OpenClDevice* cl = asOpenClDevice(&device);
    return cl && program_.build(*cl, kernel, options);
}

void OpenClShaderProgram::launch(GpuDevice& device, std::int32_t /*gpuPixelType*/,
                                 const OutputRegion& region, OwnedMemoryRef& parameterBuffer,
                                 const void* parameters, std::uint64_t parameterSize,
                                 OwnedMemoryRef& /*constantBuffer*/,
                                 std::span<const TextureBinding> textures,
                                 const TextureBinding& primary,
                                 std::span<const BufferBinding> buffers) {
    OpenClDevice* cl = asOpenClDevice(&device);
    if (!cl)
        return;
    std::vector<OpenClTextureArg> textureArgs;
    textureArgs.reserve(textures.size());
    for (const TextureBinding& binding : textures) {
        const OpenClDeviceTexture* texture = boundTexture(binding);
        // An empty or foreign binding borrows the primary's texture. If that is missing too, the
        // argument keeps its default image and sampler but is still added, so later arguments keep
        // their positions.
        if (!texture)
            texture = boundTexture(primary);
        OpenClTextureArg arg;
        arg.read = binding.access == TextureBinding::kRead;
        if (texture) {
            arg.image = texture->objects().image();
            arg.sampler = texture->objects().sampler();
        }
        textureArgs.push_back(arg);
    }
    std::vector<const MemoryRef*> bufferArgs;
    bufferArgs.reserve(buffers.size());
    for (const BufferBinding& binding : buffers)
        bufferArgs.push_back(binding.memory);
    // The upload is capped at the parameter buffer's size: a 5000-byte block with a 4096-byte
    // buffer passes on only the first 4096 bytes.
    const std::uint64_t size = std::min(parameterSize, parameterBuffer.size());
    program_.launch(*cl, region, parameterBuffer, parameters, size, textureArgs, bufferArgs);
}

} // namespace me
