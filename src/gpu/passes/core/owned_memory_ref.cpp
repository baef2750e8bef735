/*
 * Pairs a memory view with a flag saying whether letting go must return the block to the registry.
 * The base class does the viewing; the flag changes only after the base reports a change, so a
 * refused bind or assignment leaves ownership as it was.
 */
#include "gpu/passes/core/owned_memory_ref.h"

#include "gpu/passes/core/gpu_memory_registry.h"

#include <utility>

namespace me {

// The source keeps its view but loses ownership, so only one of the two returns the block.
OwnedMemoryRef::OwnedMemoryRef(OwnedMemoryRef&& other) noexcept
    : MemoryRef(other), owns_(std::exchange(other.owns_, false)) {}

OwnedMemoryRef& OwnedMemoryRef::operator=(const MemoryRef& other) {
    if (assign(other))
        owns_ = false;
    return *this;
}

void OwnedMemoryRef::moveAssign(OwnedMemoryRef& other) {
    if (&other == this)
        return;
    if (assign(other))
        owns_ = std::exchange(other.owns_, false);
}

bool OwnedMemoryRef::bind(void* handle, std::int32_t kind, void* address, std::uint64_t size,
                          std::uint64_t offset, bool owns) {
    if (!reset(handle, kind, address, size, offset))
        return false;
    owns_ = owns;
    return true;
}

bool OwnedMemoryRef::bindBlock(void* handle, std::int32_t kind, std::uint64_t size,
                               GpuDevice& device, bool owns) {
    if (!MemoryRef::bindBlock(handle, kind, size, device))
        return false;
    owns_ = owns;
    return true;
}

bool OwnedMemoryRef::bindHostMemory(void* data, std::uint64_t size, bool owns) {
    if (!MemoryRef::bindHostMemory(data, size))
        return false;
    owns_ = owns;
    return true;
}

void OwnedMemoryRef::release() {
    if (owns_ && blockHandle()) {
        void* handle = blockHandle();
        GpuMemoryRegistry::instance().releaseBlock(handle);
    }
    clear();
    // With the flag cleared, a later call, such as the destructor's, cannot return the block
    // twice.
    owns_ = false;
}

} // namespace me
