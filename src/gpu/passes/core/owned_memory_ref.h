#pragma once

#include "gpu/backends/devices/memory_ref.h"

namespace me {

// A memory view that owns its block and returns it to the GPU memory registry when it lets go
// of it. Copies never own; ownership moves only by move construction and move assignment.
class OwnedMemoryRef final : public MemoryRef {
public:
    OwnedMemoryRef() = default;
    OwnedMemoryRef(OwnedMemoryRef&& other) noexcept;
    OwnedMemoryRef& operator=(OwnedMemoryRef&& other) noexcept {
        moveAssign(other);
        return *this;
    }
    // Views the other's range without owning it.
    OwnedMemoryRef& operator=(const MemoryRef& other);
    OwnedMemoryRef& operator=(const OwnedMemoryRef& other) {
        return *this = static_cast<const MemoryRef&>(other);
    }
    OwnedMemoryRef(const OwnedMemoryRef&) = delete;
    ~OwnedMemoryRef() override { release(); }

    void releaseBlock() override { release(); }
    void moveAssign(OwnedMemoryRef& other);
    // Each returns whether the block changed; only then does `owns` apply.
    bool bind(void* handle, std::int32_t kind, void* address, std::uint64_t size,
              std::uint64_t offset, bool owns);
    bool bindBlock(void* handle, std::int32_t kind, std::uint64_t size, GpuDevice& device,
                   bool owns);
    bool bindHostMemory(void* data, std::uint64_t size, bool owns);
    // Returns an owned block to the registry, then clears the view.
    void release();
    void disown() { owns_ = false; }
    bool owns() const { return owns_; }

private:
    bool owns_ = false;
};

} // namespace me
