/*
 * Backs a CUDA texture with a memory block and the texture object over it. Creation allocates the
 * block first and then builds the object from it; reading, updating and releasing hand that same
 * block back to the object's owner.
 */
#include "gpu/passes/core/cuda_device_texture.h"

#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/passes/core/alloc_options.h"
#include "gpu/passes/core/device_memory.h"
#include "gpu/passes/core/texture_handle.h"

namespace me {

bool CudaDeviceTexture::create(GpuDevice& device) {
    CudaDevice* cuda = asCudaDevice(&device);
    // Both checks come before the allocation, so a device of another kind or an unsupported pixel
    // type leaves block_ as it was.
    if (!cuda || !CudaTexture::supportsPixelType(pixelType))
        return false;
    AllocOptions options;
    options.forDeviceWithFallback().setFlags(1);
    // A failed allocation leaves its error pending, which skips the texture object.
    (void)allocateDeviceMemory(cuda, totalBytes, block_, options);
    return objects_.createObject(*this, block_);
}

void CudaDeviceTexture::release() {
    objects_.release(block_);
}

void CudaDeviceTexture::read(GpuDevice& /*device*/, std::uint64_t destinationPitch,
                             const MemoryRef& destination) {
    objects_.read(*this, block_, destinationPitch, destination);
}

void CudaDeviceTexture::update(GpuDevice& /*device*/) {
    objects_.update(*this, block_);
}

CudaDeviceTexture* asCudaTexture(const TextureHandle& handle) {
    // A handle that holds no texture gives a null pointer here, and dynamic_cast passes null
    // through.
    return dynamic_cast<CudaDeviceTexture*>(handle.texture().get());
}

CudaDevice* asCudaDevice(GpuDevice* device) {
    return dynamic_cast<CudaDevice*>(device);
}

} // namespace me
