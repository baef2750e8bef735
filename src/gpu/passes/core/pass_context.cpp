/*
 * Forwards a pass's memory requests to the render's own device, lending a raw pointer while the
 * context keeps its share in the device's ownership.
 */
#include "gpu/passes/core/pass_context.h"

#include "gpu/passes/core/device_memory.h"

namespace me {

bool PassContext::allocateMemory(std::uint64_t size, OwnedMemoryRef& out,
                                 const AllocOptions& options) {
    return allocateDeviceMemory(device.get(), size, out, options);
}

void PassContext::copyMemory(const MemoryRef& destination, const MemoryRef& source,
                             const CopyRegion& region) {
    copyDeviceMemory(device.get(), destination, source, region);
}

} // namespace me
