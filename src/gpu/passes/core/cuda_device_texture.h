#pragma once

#include "gpu/backends/cuda/cuda_texture.h"
#include "gpu/passes/core/device_texture.h"
#include "gpu/passes/core/owned_memory_ref.h"

namespace me {

class CudaDevice;
class TextureHandle;

// The device texture of the CUDA back-end: a pitched block of device memory (host memory the
// device reaches when device memory runs out) and the texture object over it.
class CudaDeviceTexture final : public DeviceTexture {
public:
    bool create(GpuDevice& device) override;
    void release() override;
    void read(GpuDevice& device, std::uint64_t destinationPitch,
              const MemoryRef& destination) override;
    void update(GpuDevice& device) override;
    std::int32_t memoryKind() const override { return block_.kind(); }

    const OwnedMemoryRef& block() const { return block_; }
    const CudaTexture& objects() const { return objects_; }

private:
    OwnedMemoryRef block_;
    CudaTexture objects_;
};

// The handle's texture as a CUDA texture; null when it holds none or one of another kind.
CudaDeviceTexture* asCudaTexture(const TextureHandle& handle);
// The device as a CUDA device; null when it is of another kind.
CudaDevice* asCudaDevice(GpuDevice* device);

} // namespace me
