#pragma once

#include <cstdint>

namespace me {

// Memory kinds of blocks and views.
enum MemoryKind : std::int32_t {
    kHostMemory = 0,        // plain host memory
    kHostVisibleMemory = 1, // host memory that the device reaches
    kDeviceMemory = 2,
};

// A block of device or host memory that an allocation hands out; it owns the block and frees
// it through its release callback. Back-ends and providers derive forms that carry what their
// release needs.
struct GpuBufferHandle {
    using Release = bool (*)(GpuBufferHandle& block);

    GpuBufferHandle(Release release, void* handle, void* address, std::uint64_t size)
        : release(release), handle(handle), address(address), size(size) {}
    GpuBufferHandle(Release release, void* handle, std::uint64_t size)
        : GpuBufferHandle(release, handle, handle, size) {}
    virtual ~GpuBufferHandle() = default;
    GpuBufferHandle(const GpuBufferHandle&) = delete;
    GpuBufferHandle& operator=(const GpuBufferHandle&) = delete;

    std::int32_t word0 = 0; // 1 when the current provider made the block
    std::int32_t kind = 0;  // MemoryKind, set by the memory registry
    Release release;
    void* handle;
    void* address;
    std::uint64_t size;
};

} // namespace me
