/*
 * Keeps the geometry of an image and the byte sizes derived from it in step. assign takes a row
 * distance in bytes and works out the pitch in pixels, while set and update start from a pitch in
 * pixels and let deriveSizes work out the bytes. A size that overflows turns the byte sizes to 0,
 * which isDrawable then rejects.
 */
#include "runtime/values/image_desc.h"

namespace me {
namespace {

bool multiply(std::uint64_t a, std::uint64_t b, std::uint64_t& product) {
    return !__builtin_mul_overflow(a, b, &product);
}

} // namespace

ImageDesc::ImageDesc(std::int32_t type, std::uint8_t bgr, std::uint64_t rowBytesIn,
                     std::int32_t fieldModeIn, IntRect rectIn, ScaleRatio ratioIn,
                     std::uint8_t bottomUpIn, std::int32_t stateIn) {
    assign(type, bgr, rowBytesIn, fieldModeIn, rectIn, ratioIn, bottomUpIn, stateIn);
}

void ImageDesc::assign(std::int32_t type, std::uint8_t bgr, std::uint64_t rowBytesIn,
                       std::int32_t fieldModeIn, IntRect rectIn, ScaleRatio ratioIn,
                       std::uint8_t bottomUpIn, std::int32_t stateIn) {
    *this = ImageDesc();
    rect = rectIn;
    pixelType = type;
    bytesPerPixel = bytesPerPixelOf(type);
    bgrOrder = bgr;
    fieldMode = fieldModeIn;
    ratio = ratioIn;
    bottomUp = bottomUpIn;
    state = stateIn;
    rowBytes = rowBytesIn;
    // An unknown pixel type has 0 bytes per pixel, so the division is skipped.
    rowPixels = bytesPerPixel == 0 ? 0 : rowBytes / bytesPerPixel;
    // The sign is tested before the casts, because -1 would turn into a huge unsigned width.
    if (rect.width < 0 || rect.height < 0 ||
        !multiply(std::uint64_t(rect.width), bytesPerPixel, contentRowBytes) ||
        !multiply(std::uint64_t(rect.height), rowBytes, totalBytes))
        contentRowBytes = rowBytes = rowPixels = totalBytes = 0;
}

void ImageDesc::deriveSizes(std::uint64_t pitchPixels) {
    rowPixels = pitchPixels;
    if (rect.width < 0 || rect.height < 0 ||
        !multiply(std::uint64_t(rect.width), bytesPerPixel, contentRowBytes) ||
        !multiply(pitchPixels, bytesPerPixel, rowBytes) ||
        !multiply(std::uint64_t(rect.height), rowBytes, totalBytes))
        contentRowBytes = rowBytes = totalBytes = 0;
}

void ImageDesc::set(IntRect newRect, std::int32_t type) {
    if (newRect == rect && type == pixelType)
        return;
    rect = newRect;
    pixelType = type;
    bytesPerPixel = bytesPerPixelOf(type);
    const std::uint64_t width = newRect.width > 0 ? std::uint64_t(newRect.width) : 0;
    // A narrower frame keeps the old pitch: going from 1920 to 1280 pixels of 4 bytes leaves
    // rowBytes at 7680 while contentRowBytes drops to 5120.
    deriveSizes(width > rowPixels ? width : rowPixels);
}

// Takes just the rectangle from other; the pixel type stays. The pitch may shrink if minimumPitch
// is below the current one, which resize prevents by passing rowPixels.
void ImageDesc::update(const ImageDesc& other, std::uint64_t minimumPitch) {
    const std::uint64_t width = other.rect.width > 0 ? std::uint64_t(other.rect.width) : 0;
    const std::uint64_t pitch = width > minimumPitch ? width : minimumPitch;
    if (other.rect == rect && pitch == rowPixels)
        return;
    rect = other.rect;
    deriveSizes(pitch);
}

bool ImageDesc::sameSize(const ImageDesc& other) const {
    // The position is left out, so images at different offsets can match.
    return rect.width == other.rect.width && rect.height == other.rect.height &&
           pixelType == other.pixelType;
}

bool ImageDesc::sameLayout(const ImageDesc& other) const {
    return sameSize(other) && rowPixels == other.rowPixels;
}

bool ImageDesc::isDrawable() const {
    return bytesPerPixel != 0 && rect.width > 0 && rect.height > 0 && rowBytes >= contentRowBytes &&
           contentRowBytes != 0 && totalBytes != 0;
}

const ImageDesc& emptyImageDesc() {
    static const ImageDesc empty;
    return empty;
}

} // namespace me
