#pragma once

#include "gpu/passes/core/alloc_options.h"
#include "gpu/passes/core/copy_region.h"
#include "gpu/passes/core/owned_memory_ref.h"

#include <cstdint>

namespace me {

class GpuDevice;

// Allocates by the options: with fallback device memory first, then host memory the device
// reaches, the first failure kept from the caller.
bool allocateDeviceMemory(GpuDevice* device, std::uint64_t size, OwnedMemoryRef& out,
                          const AllocOptions& options);
// Copies by the region, host to host directly, anything else through the device. Nothing is
// touched beyond either view's size.
void copyDeviceMemory(GpuDevice* device, const MemoryRef& destination, const MemoryRef& source,
                      const CopyRegion& region);
// Allocates the source's size and copies the source in.
bool allocateAndCopy(GpuDevice* device, OwnedMemoryRef& out, const MemoryRef& source,
                     const CopyRegion& region, const AllocOptions& options);

} // namespace me
