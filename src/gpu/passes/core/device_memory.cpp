/*
 * Allocates memory by the kind that the options name and copies between memory views, either as
 * one range or row by row. Blocks come from the memory registry, which also makes the out view
 * their owner. Copies between two host views run on the CPU, and the others are handed to the
 * device.
 */
#include "gpu/passes/core/device_memory.h"

#include "gpu/backends/devices/gpu_device.h"
#include "gpu/passes/core/gpu_memory_registry.h"
#include "runtime/errors/error_context.h"

#include <algorithm>
#include <cstring>

namespace me {

bool allocateDeviceMemory(GpuDevice* device, std::uint64_t size, OwnedMemoryRef& out,
                          const AllocOptions& options) {
    if (options.fallback) {
        const ErrorScope errors(PendingError::kPropagate);
        // The copy keeps the caller's flags, while forDevice turns fallback off, so the recursion
        // goes just one level deep.
        AllocOptions deviceOnly = options;
        deviceOnly.forDevice();
        if (allocateDeviceMemory(device, size, out, deviceOnly))
            return true;
        // The registry reports success only with a clear error context, so the device attempt's
        // error is dropped before host-visible memory is tried.
        currentErrorContext().clear();
        AllocOptions hostVisible = options;
        hostVisible.forHostVisible();
        return allocateDeviceMemory(device, size, out, hostVisible);
    }
    GpuMemoryRegistry& registry = GpuMemoryRegistry::instance();
    switch (options.kind) {
    case kHostMemory:
        return registry.allocateHost(size, options.flags, out);
    case kHostVisibleMemory:
    case kDeviceMemory:
        return registry.allocate(options.kind, device, size, options.flags, out);
    default:
        // An unknown kind fails before the registry is asked, so the out view keeps what it held.
        return false;
    }
}

void copyDeviceMemory(GpuDevice* device, const MemoryRef& destination, const MemoryRef& source,
                      const CopyRegion& region) {
    const bool hostOnly = destination.kind() == kHostMemory && source.kind() == kHostMemory;
    const auto move = [&](const MemoryRef& to, const MemoryRef& from, std::uint64_t n) {
        if (n == 0)
            return;
        // memmove allows the two host views to overlap.
        if (hostOnly)
            std::memmove(to.data(), from.data(), n);
        else if (device)
            device->copy(to, from, n, region.async);
    };
    if (region.linear) {
        // The shortest of the three wins: a length of 484 from a 512-byte source into a 400-byte
        // destination moves 400 bytes.
        const std::uint64_t n =
            std::min({region.length == CopyRegion::kWholeSource ? source.size() : region.length,
                      destination.size(), source.size()});
        move(destination, source, n);
        return;
    }
    for (std::uint64_t r = 0; r < region.rows; ++r) {
        const std::uint64_t d = r * region.destinationPitch;
        const std::uint64_t s = r * region.sourcePitch;
        // Stops at the first row that would pass the end of either view; earlier rows stay copied.
        // With rows of 100 bytes at pitch 128 and a 400-byte destination, rows 0 to 2 end at 100,
        // 228 and 356, and row 3 would end at 484, so three rows are moved.
        if (d + region.rowBytes > destination.size() || s + region.rowBytes > source.size())
            return;
        move(destination.subView(d), source.subView(s), region.rowBytes);
    }
}

bool allocateAndCopy(GpuDevice* device, OwnedMemoryRef& out, const MemoryRef& source,
                     const CopyRegion& region, const AllocOptions& options) {
    if (!allocateDeviceMemory(device, source.size(), out, options))
        return false;
    copyDeviceMemory(device, out, source, region);
    return true;
}

} // namespace me
