#pragma once

#include "gpu/backends/opencl/opencl_texture.h"
#include "gpu/passes/core/device_texture.h"
#include "gpu/passes/core/owned_memory_ref.h"

namespace me {

class OpenClDevice;
class TextureHandle;

// The device texture of the OpenCL back-end: the block it owns (when the image lies over one)
// and the image and sampler.
class OpenClDeviceTexture final : public DeviceTexture {
public:
    bool create(GpuDevice& device) override;
    void release() override;
    void read(GpuDevice& device, std::uint64_t destinationPitch,
              const MemoryRef& destination) override;
    void update(GpuDevice& device) override;
    std::int32_t memoryKind() const override { return objects_.storageKind(); }

    const OwnedMemoryRef& block() const { return block_; }
    const OpenClTexture& objects() const { return objects_; }

private:
    OwnedMemoryRef block_;
    OpenClTexture objects_;
};

// The handle's texture as an OpenCL texture; null when it holds none or one of another kind.
OpenClDeviceTexture* asOpenClTexture(const TextureHandle& handle);
// The device as an OpenCL device; null when it is of another kind.
OpenClDevice* asOpenClDevice(GpuDevice* device);

} // namespace me
