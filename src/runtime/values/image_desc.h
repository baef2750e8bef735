#pragma once

#include <cstdint>

namespace me {

struct IntRect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t right() const { return x + width; }
    std::int32_t bottom() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

struct FloatRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    float right() const { return x + width; }
    float bottom() const { return y + height; }
    bool isEmpty() const { return !(width > 0.0f && height > 0.0f); }
    static FloatRect from(const IntRect& r) {
        return {float(r.x), float(r.y), float(r.width), float(r.height)};
    }
    friend bool operator==(const FloatRect&, const FloatRect&) = default;
};

// The scale ratio of an image: value = num / den in single precision.
struct ScaleRatio {
    float value = 1.0f;
    std::int32_t num = 1;
    std::int32_t den = 1;

    ScaleRatio() = default;
    ScaleRatio(std::int32_t numerator, std::int32_t denominator)
        : value(float(numerator) / float(denominator)), num(numerator), den(denominator) {}
    friend bool operator==(const ScaleRatio&, const ScaleRatio&) = default;
};

// Pixel types of CPU images and image buffers.
namespace pixel {
inline constexpr std::int32_t kFloat = 0; // four f32, 16 bytes
inline constexpr std::int32_t kHalf = 1;  // four 16-bit halves, 8 bytes
inline constexpr std::int32_t kByte = 2;  // four u8, 4 bytes
} // namespace pixel

// Bytes per pixel of a pixel type; 0 for a type that is not a valid image.
constexpr std::uint64_t bytesPerPixelOf(std::int32_t pixelType) {
    switch (pixelType) {
    case pixel::kFloat:
        return 16;
    case pixel::kHalf:
        return 8;
    case pixel::kByte:
        return 4;
    default:
        return 0;
    }
}

// The descriptor of a CPU image or image buffer. The derived sizes are u64; a negative width or
// height, or a size that does not fit in 64 bits, makes every derived size 0, so no memory is
// sized from it and nothing is drawn into it.
struct ImageDesc {
    IntRect rect;
    std::int32_t pixelType = 0;
    std::uint64_t bytesPerPixel = 0;
    std::uint64_t contentRowBytes = 0; // bytesPerPixel * width
    std::uint64_t rowPixels = 0;       // rowBytes / bytesPerPixel: the pitch in pixels
    std::uint64_t rowBytes = 0;        // distance between rows in memory
    std::uint64_t totalBytes = 0;      // height * rowBytes
    std::uint8_t bgrOrder = 0;         // 1: channels stored B, G, R, A
    std::int32_t fieldMode = 0;
    ScaleRatio ratio;
    std::uint8_t bottomUp = 0; // 1: the first row in memory is the image's bottom row
    std::int32_t state = 0;

    ImageDesc() = default;
    ImageDesc(std::int32_t type, std::uint8_t bgr, std::uint64_t rowBytes, std::int32_t fieldMode,
              IntRect rect, ScaleRatio ratio, std::uint8_t bottomUp, std::int32_t state);

    void assign(std::int32_t type, std::uint8_t bgr, std::uint64_t rowBytes, std::int32_t fieldMode,
                IntRect rect, ScaleRatio ratio, std::uint8_t bottomUp, std::int32_t state);
    void clear() { *this = ImageDesc(); }

    // Frame-buffer sizing: the pitch only grows, so a buffer keeps fitting its largest frame.
    void set(IntRect newRect, std::int32_t type);
    void update(const ImageDesc& other, std::uint64_t minimumPitch);
    void resize(const ImageDesc& other) { update(other, rowPixels); }
    bool sameSize(const ImageDesc& other) const;
    bool sameLayout(const ImageDesc& other) const;

    // Whether the descriptor addresses at least one pixel with consistent sizes.
    bool isDrawable() const;

private:
    void deriveSizes(std::uint64_t pitchPixels);
};

// The fixed empty descriptor.
const ImageDesc& emptyImageDesc();

} // namespace me
