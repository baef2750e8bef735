#pragma once

#include "gpu/backends/devices/kernel_source.h"
#include "gpu/backends/devices/output_region.h"
#include "gpu/passes/core/shader_bindings.h"

#include <cstdint>
#include <span>

namespace me {

class GpuDevice;
class MemoryRef;
class OwnedMemoryRef;

// One GPU kernel made ready for one device, in the form of that device's back-end.
class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;
    virtual ~ShaderProgram() = default;

    // Options other than 0 skip the compiled-program cache and build an empty program.
    virtual bool build(GpuDevice& device, const KernelSource& kernel, std::uint64_t options) = 0;
    // Runs the kernel once over the region and waits for it. A binding without a texture of
    // this back-end's kind is bound to the primary binding's texture.
    virtual void launch(GpuDevice& device, std::int32_t gpuPixelType, const OutputRegion& region,
                        OwnedMemoryRef& parameterBuffer, const void* parameters,
                        std::uint64_t parameterSize, OwnedMemoryRef& constantBuffer,
                        std::span<const TextureBinding> textures, const TextureBinding& primary,
                        std::span<const BufferBinding> buffers) = 0;
    // Frees the device objects of a built program.
    virtual void release() = 0;
};

} // namespace me
