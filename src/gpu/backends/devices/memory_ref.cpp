/*
 * Implements views over memory blocks. Binding goes through reset, which lets the old block go
 * only when the handle changes, while subView and withSize alter a copy and leave the original as
 * it was.
 */
#include "gpu/backends/devices/memory_ref.h"

#include "gpu/backends/devices/gpu_device.h"

#include <algorithm>

namespace me {

MemoryRef::MemoryRef(void* handle, std::int32_t kind, std::uint64_t size, GpuDevice& device)
    : MemoryRef(handle, kind, device.resolveAddress(handle, kind, size), size, 0) {}

bool MemoryRef::reset(void* handle, std::int32_t kind, void* address, std::uint64_t size,
                      std::uint64_t offset) {
    const bool changed = handle != handle_;
    if (changed) {
        // Has to come before the new handle is stored: an override still needs the old one, and
        // the base version clears all fields.
        releaseBlock();
        handle_ = handle;
        kind_ = kind;
    }
    address_ = address;
    size_ = size;
    offset_ = offset;
    return changed;
}

bool MemoryRef::bindBlock(void* handle, std::int32_t kind, std::uint64_t size, GpuDevice& device) {
    return reset(handle, kind, device.resolveAddress(handle, kind, size), size, 0);
}

bool MemoryRef::bindHostMemory(void* data, std::uint64_t size) {
    return reset(data, kHostMemory, data, size, 0);
}

MemoryRef MemoryRef::subView(std::uint64_t n) const {
    // The copy is a plain MemoryRef even when made from an owning view, so dropping it returns no
    // block.
    MemoryRef view = *this;
    view.advance(n);
    return view;
}

MemoryRef MemoryRef::withSize(std::uint64_t n) const {
    MemoryRef view = *this;
    view.size_ = n;
    return view;
}

// `n` must not exceed the size, since the subtraction is unsigned. Advancing a 64-byte view by 16
// leaves 48 bytes at offset 16.
void MemoryRef::advance(std::uint64_t n) {
    // Device addresses are handles, not host pointers: move them as numbers.
    address_ = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address_) + n);
    size_ -= n;
    offset_ += n;
}

bool clampCopyLength(const MemoryRef& destination, const MemoryRef& source, std::uint64_t requested,
                     std::uint64_t& n) {
    n = std::min({requested, destination.size(), source.size()});
    return destination.blockHandle() && source.blockHandle() && n != 0;
}

} // namespace me
