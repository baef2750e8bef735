#pragma once

#include "runtime/values/image_desc.h"
#include "effects/cpu/pixel_memory.h"

namespace me {

// A descriptor plus the memory it describes, owned or viewed.
class CpuImage {
public:
    CpuImage() = default;
    CpuImage(CpuImage&&) noexcept = default;
    CpuImage& operator=(CpuImage&&) noexcept = default;

    const ImageDesc& desc() const { return desc_; }
    ImageDesc& desc() { return desc_; }
    const PixelMemory& memory() const { return memory_; }

    // Copies the descriptor and allocates totalBytes of host memory; false (and no memory) when
    // the descriptor is not drawable or the allocation fails.
    bool allocate(const ImageDesc& desc);
    void setGeometry(const ImageDesc& desc) { desc_ = desc; }
    // Copies the descriptor and takes the other's memory: a view, or with move its ownership.
    void share(const ImageDesc& desc, CpuImage& other, bool move);
    // Copies the descriptor and views host memory that starts at the lowest row in memory.
    void bindHostMemory(const ImageDesc& desc, void* lowestRow);
    void copyFrom(const CpuImage& other);
    void moveFrom(CpuImage& other);

    PixelMemory rowMemory(std::uint64_t row) const {
        return memory_.offsetBy(row * desc_.rowBytes);
    }
    bool hasMemory() const { return !memory_.isEmpty(); }
    bool isEmpty() const { return memory_.isEmpty(); }
    void resetMemory();
    void clear();
    void fitMemorySize() { memory_.setSize(desc_.totalBytes); }
    void resize(const ImageDesc& other) { desc_.resize(other); }
    void resizeWithPitch(const ImageDesc& other, std::uint64_t minimumPitch) {
        desc_.update(other, minimumPitch);
    }

    // Whether pixels can be read or written: drawable descriptor and memory that holds it.
    bool isAddressable() const;
    // The address of pixel (x, y) in the image's own coordinates; the caller keeps (x, y)
    // inside the rect.
    std::byte* pixelAddress(std::int32_t x, std::int32_t y) const;

private:
    ImageDesc desc_;
    PixelMemory memory_;
};

} // namespace me
