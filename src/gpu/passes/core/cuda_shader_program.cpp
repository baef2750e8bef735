/*
 * Translates a launch's generic texture and buffer bindings into CUDA kernel arguments and
 * forwards them to the wrapped program. Both building and launching first cast the device; one of
 * another kind makes the build fail and the launch do nothing.
 */
#include "gpu/passes/core/cuda_shader_program.h"

#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/passes/core/cuda_device_texture.h"
#include "gpu/passes/core/owned_memory_ref.h"
#include "gpu/passes/core/texture_handle.h"

#include <vector>

namespace me {
namespace {

const CudaDeviceTexture* boundTexture(const TextureBinding& binding) {
    return binding.texture ? asCudaTexture(*binding.texture) : nullptr;
}

} // namespace

bool CudaShaderProgram::build(GpuDevice& device, const KernelSource& kernel,
                              std::uint64_t options) {
    CudaDevice* cuda = asCudaDevice(&device);
    return cuda && program_.build(*cuda, kernel, options);
}

void CudaShaderProgram::launch(GpuDevice& device, std::int32_t gpuPixelType,
                               const OutputRegion& region, OwnedMemoryRef& parameterBuffer,
                               const void* parameters, std::uint64_t parameterSize,
                               OwnedMemoryRef& constantBuffer,
                               std::span<const TextureBinding> textures,
                               const TextureBinding& primary,
                               std::span<const BufferBinding> buffers) {
    CudaDevice* cuda = asCudaDevice(&device);
    if (!cuda)
        return;
    std::vector<CudaTextureArg> textureArgs;
    textureArgs.reserve(textures.size());
    // One argument is pushed for each binding, in binding order, so an argument's index equals its
    // binding's index.
    for (const TextureBinding& binding : textures) {
        const CudaDeviceTexture* texture = boundTexture(binding);
        // A binding without a CUDA texture borrows the primary one. If the primary has none
        // either, the argument keeps its default values but is still pushed, so that the later
        // ones do not shift.
        if (!texture)
            texture = boundTexture(primary);
        CudaTextureArg arg;
        if (texture) {
            arg.address =
                std::uint64_t(reinterpret_cast<std::uintptr_t>(deviceAddressOf(texture->block())));
            arg.object = texture->objects().object();
            arg.pitchPixels = texture->pitchPixels;
            arg.width = texture->region.width;
            arg.height = texture->region.height;
        }
        textureArgs.push_back(arg);
    }
    std::vector<const MemoryRef*> bufferArgs;
    bufferArgs.reserve(buffers.size());
    // These are pointers to the callers' views, not copies, so the views have to stay alive during
    // the launch.
    for (const BufferBinding& binding : buffers)
        bufferArgs.push_back(binding.memory);
    program_.launch(*cuda, gpuPixelType, region, parameterBuffer, parameters, parameterSize,
                    constantBuffer, textureArgs, bufferArgs);
}

} // namespace me
