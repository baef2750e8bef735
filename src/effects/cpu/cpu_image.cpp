/*
 * Keeps an image description together with the pixel memory it describes. The memory is allocated
 * here, bound from the host, or taken from another image as a view or by move. pixelAddress checks
 * nothing itself, so isAddressable should hold before its result is used.
 */
#include "effects/cpu/cpu_image.h"

namespace me {

bool CpuImage::allocate(const ImageDesc& desc) {
    desc_ = desc;
    memory_.reset();
    if (!desc.isDrawable())
        return false;
    memory_ = PixelMemory::allocateHost(desc.totalBytes);
    return hasMemory();
}

// Sharing an image with itself replaces only the description and keeps the memory.
void CpuImage::share(const ImageDesc& desc, CpuImage& other, bool move) {
    desc_ = desc;
    if (&other == this)
        return;
    memory_ = move ? std::move(other.memory_) : other.memory_.viewOf();
}

void CpuImage::bindHostMemory(const ImageDesc& desc, void* lowestRow) {
    desc_ = desc;
    memory_ = PixelMemory::view(lowestRow, desc.totalBytes);
}

void CpuImage::copyFrom(const CpuImage& other) {
    if (&other == this)
        return;
    desc_ = other.desc_;
    memory_ = other.memory_.viewOf();
}

void CpuImage::moveFrom(CpuImage& other) {
    if (&other == this)
        return;
    desc_ = other.desc_;
    memory_ = std::move(other.memory_);
}

void CpuImage::resetMemory() {
    memory_.reset();
    desc_.state = 0;
}

void CpuImage::clear() {
    memory_.reset();
    desc_.clear();
}

bool CpuImage::isAddressable() const {
    return hasMemory() && desc_.isDrawable() && memory_.size() >= desc_.totalBytes;
}

std::byte* CpuImage::pixelAddress(std::int32_t x, std::int32_t y) const {
    const auto& r = desc_.rect;
    // Rows count from the lowest address: with height 10 and r.y 0, y = 2 is row 7 when bottom-up,
    // otherwise row 2.
    const std::int64_t row = desc_.bottomUp ? std::int64_t(r.height) - 1 - (y - r.y) : y - r.y;
    return memory_.data() + std::uint64_t(x - r.x) * desc_.bytesPerPixel +
           std::uint64_t(row) * desc_.rowBytes;
}

} // namespace me
