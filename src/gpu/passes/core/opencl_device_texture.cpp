/*
 * Backs a device texture with OpenCL objects and supplies the checked downcasts that the OpenCL
 * classes use on generic handles and devices. Creation may first allocate a memory block, then
 * builds the image objects with it; a read adds temporary staging memory when the texture has no
 * block of its own. Given a device of another kind, creation fails while reads and updates do
 * nothing.
 */
#include "gpu/passes/core/opencl_device_texture.h"

#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/passes/core/alloc_options.h"
#include "gpu/passes/core/device_memory.h"
#include "gpu/passes/core/texture_handle.h"
#include "runtime/errors/error_context.h"

namespace me {

bool OpenClDeviceTexture::create(GpuDevice& device) {
    OpenClDevice* cl = asOpenClDevice(&device);
    if (!cl || !OpenClTexture::supportsPixelType(pixelType))
        return false;
    if (OpenClTexture::wantsBlock(*cl) && currentErrorContext().isClear()) {
        AllocOptions options;
        options.forDeviceWithFallback().setFlags(1);
        // A failed allocation does not end creation: the block is emptied and the objects are
        // created without it.
        if (!allocateDeviceMemory(cl, totalBytes, block_, options))
            block_.release();
    }
    return objects_.create(*cl, *this, block_);
}

void OpenClDeviceTexture::release() {
    objects_.release(block_);
}

void OpenClDeviceTexture::read(GpuDevice& device, std::uint64_t destinationPitch,
                               const MemoryRef& destination) {
    OpenClDevice* cl = asOpenClDevice(&device);
    if (!cl)
        return;
    // Declared outside the branch so that it outlives the read; its destructor gives the memory
    // back on return.
    OwnedMemoryRef staging;
    if (!block_.blockHandle() && currentErrorContext().isClear()) {
        AllocOptions options;
        if (destination.kind() == 0)
            options.forHostVisible().setFlags(AllocOptions::kHostReadOnly);
        else
            options.forDeviceWithFallback().setFlags(1);
        // A height of zero or below asks for zero bytes; a negative one converted to unsigned
        // would become a huge size.
        const std::uint64_t height = region.height > 0 ? std::uint64_t(region.height) : 0;
        (void)allocateDeviceMemory(cl, rowBytes * height, staging, options);
    }
    objects_.read(*cl, *this, block_, staging, destinationPitch, destination);
}

void OpenClDeviceTexture::update(GpuDevice& device) {
    if (OpenClDevice* cl = asOpenClDevice(&device))
        objects_.update(*cl, *this);
}

OpenClDeviceTexture* asOpenClTexture(const TextureHandle& handle) {
    return dynamic_cast<OpenClDeviceTexture*>(handle.texture().get());
}

OpenClDevice* asOpenClDevice(GpuDevice* device) {
    return dynamic_cast<OpenClDevice*>(device);
}

} // namespace me
