#pragma once

#include <cstdint>

namespace me {

class GpuDevice;

// A view of a byte range of a block of host or device memory: the block's handle (null: no
// block), its memory kind, the address the range starts at (a host pointer for kind 0, what the
// device uses otherwise), the range's size and its offset within the block.
class MemoryRef {
public:
    MemoryRef() = default;
    MemoryRef(void* handle, std::int32_t kind, void* address, std::uint64_t size,
              std::uint64_t offset)
        : handle_(handle), kind_(kind), address_(address), size_(size), offset_(offset) {}
    // A view of a whole block, addressed as the device addresses it.
    MemoryRef(void* handle, std::int32_t kind, std::uint64_t size, GpuDevice& device);
    static MemoryRef host(void* data, std::uint64_t size) { return {data, 0, data, size, 0}; }
    // Host views of a render's constant table and of its constant buffer.
    static constexpr std::uint64_t kConstantTableBytes = 448;
    static constexpr std::uint64_t kConstantBufferBytes = 8192;
    static MemoryRef constantTable(void* data) { return host(data, kConstantTableBytes); }
    static MemoryRef constantBuffer(void* data) { return host(data, kConstantBufferBytes); }
    // An array of 32-bit values: no block of its own.
    static MemoryRef array32(std::uint64_t count, void* data) {
        return {nullptr, 0, data, arrayByteSize(count), 0};
    }
    static constexpr std::uint64_t arrayByteSize(std::uint64_t count) { return 4 * count; }

    MemoryRef(const MemoryRef&) = default;
    MemoryRef& operator=(const MemoryRef&) = default;
    virtual ~MemoryRef() = default;

    // Lets go of the block; every operation that points the view at another block calls it
    // first. Owning views return their block here.
    virtual void releaseBlock() { clear(); }

    // Each returns whether the block changed (and the old one was let go).
    bool reset(void* handle, std::int32_t kind, void* address, std::uint64_t size,
               std::uint64_t offset);
    bool assign(const MemoryRef& other) {
        return reset(other.handle_, other.kind_, other.address_, other.size_, other.offset_);
    }
    bool bindBlock(void* handle, std::int32_t kind, std::uint64_t size, GpuDevice& device);
    bool bindHostMemory(void* data, std::uint64_t size);
    void clear() { *this = MemoryRef(nullptr, 0, nullptr, 0, 0); }

    MemoryRef subView(std::uint64_t n) const;
    MemoryRef withSize(std::uint64_t n) const;
    void advance(std::uint64_t n);
    void setSize(std::uint64_t n) { size_ = n; }

    void* blockHandle() const { return handle_; }
    std::int32_t kind() const { return kind_; }
    void* address() const { return address_; }
    // The address as a host pointer: meaningful for kind 0.
    unsigned char* data() const { return static_cast<unsigned char*>(address_); }
    std::uint64_t size() const { return size_; }
    std::uint64_t offset() const { return offset_; }

protected:
    // Takes the other's fields without letting go of anything.
    void takeFields(const MemoryRef& other) { MemoryRef::operator=(other); }

private:
    void* handle_ = nullptr;
    std::int32_t kind_ = 0;
    void* address_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
};

// How a copy between two kinds runs: 3 x source + destination for kinds 0 to 2, else 8.
constexpr std::int32_t copyDirection(std::int32_t destinationKind, std::int32_t sourceKind) {
    const auto known = [](std::int32_t kind) { return kind >= 0 && kind <= 2; };
    return known(destinationKind) && known(sourceKind) ? 3 * sourceKind + destinationKind : 8;
}

// The bytes a copy may move: the smallest of the request and both sizes; false when either
// view holds no block or nothing is left.
bool clampCopyLength(const MemoryRef& destination, const MemoryRef& source, std::uint64_t requested,
                     std::uint64_t& n);

} // namespace me
