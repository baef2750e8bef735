#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace me {

// The memory of a CPU image: a view of bytes that may own its block. CPU images live in host
// memory, which the CPU addresses; a copy is a view that never owns, ownership moves only by
// move. (Device memory comes from the GPU memory registry and is not drawn into on the CPU.)
class PixelMemory {
public:
    PixelMemory() = default;
    PixelMemory(PixelMemory&& other) noexcept;
    PixelMemory& operator=(PixelMemory&& other) noexcept;
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;

    // A block of host memory, 64-byte aligned; empty when bytes is 0 or allocation fails.
    static PixelMemory allocateHost(std::uint64_t bytes);
    // A view of memory owned elsewhere.
    static PixelMemory view(void* data, std::uint64_t size);
    PixelMemory viewOf() const { return view(data_, size_); }
    // A view starting offset bytes in (empty when the offset lies beyond the end).
    PixelMemory offsetBy(std::uint64_t offset) const;

    std::byte* data() const { return data_; }
    std::uint64_t size() const { return size_; }
    void setSize(std::uint64_t size) { size_ = size; }
    bool owns() const { return owner_ != nullptr; }
    bool isEmpty() const { return data_ == nullptr; }
    void reset();

private:
    struct Free {
        void operator()(std::byte* block) const;
    };
    std::unique_ptr<std::byte, Free> owner_;
    std::byte* data_ = nullptr;
    std::uint64_t size_ = 0;
};

} // namespace me
