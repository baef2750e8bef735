#pragma once

#include "gpu/backends/cuda/cuda_program.h"
#include "gpu/passes/core/shader_program.h"

namespace me {

// The shader program of the CUDA back-end: passes the launch's textures and buffers as the
// back-end's kernel arguments.
class CudaShaderProgram final : public ShaderProgram {
public:
    explicit CudaShaderProgram(const ProgramCache* cache = nullptr) : program_(cache) {}

    bool build(GpuDevice& device, const KernelSource& kernel, std::uint64_t options) override;
    void launch(GpuDevice& device, std::int32_t gpuPixelType, const OutputRegion& region,
                OwnedMemoryRef& parameterBuffer, const void* parameters,
                std::uint64_t parameterSize, OwnedMemoryRef& constantBuffer,
                std::span<const TextureBinding> textures, const TextureBinding& primary,
                std::span<const BufferBinding> buffers) override;
    void release() override { program_.release(); }

    const CudaProgram& program() const { return program_; }

private:
    CudaProgram program_;
};

} // namespace me
