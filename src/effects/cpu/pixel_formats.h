#pragma once

#include "effects/cpu/pixel_codecs.h"
#include "effects/cpu/pixel_ops.h"
#include "runtime/values/image_desc.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

// Reading and writing pixels of each stored format as working colours (R, G, B, A).
namespace me {

template <std::int32_t Type, bool Bgr>
struct PixelFormat {
    static constexpr std::int32_t kType = Type;
    static constexpr bool kBgr = Bgr;
};

template <typename Format>
inline ColorF loadPixel(const std::byte* p) {
    ColorF c;
    if constexpr (Format::kType == pixel::kFloat) {
        std::memcpy(&c, p, sizeof c);
    } else if constexpr (Format::kType == pixel::kHalf) {
        std::uint16_t h[4];
        std::memcpy(h, p, sizeof h);
        c = {cpuHalfToFloat(h[0]), cpuHalfToFloat(h[1]), cpuHalfToFloat(h[2]),
             cpuHalfToFloat(h[3])};
    } else {
        const auto* v = reinterpret_cast<const std::uint8_t*>(p);
        c = {byteToFloat(v[0]), byteToFloat(v[1]), byteToFloat(v[2]), byteToFloat(v[3])};
    }
    if constexpr (Format::kBgr)
        std::swap(c.r, c.b);
    return c;
}

inline ColorF loadWorking(const std::byte* p) {
    ColorF c;
    std::memcpy(&c, p, sizeof c);
    return c;
}

inline void storeWorking(std::byte* p, const ColorF& c) {
    std::memcpy(p, &c, sizeof c);
}

// Puts colour over the working pixel at p with coverage c: blended or copied.
inline void applyCoverage(std::byte* p, const ColorF& colour, float c, bool blend) {
    ColorF w = loadWorking(p);
    if (blend)
        blendOverCoverage(w, colour, c);
    else
        copyCoverage(w, colour, c);
    storeWorking(p, w);
}

// Calls f with the PixelFormat of a descriptor's type and channel order; false for a type
// that is not an image.
template <typename F>
bool withPixelFormat(const ImageDesc& desc, F&& f) {
    const bool bgr = desc.bgrOrder != 0;
    switch (desc.pixelType) {
    case pixel::kFloat:
        bgr ? f(PixelFormat<pixel::kFloat, true>{}) : f(PixelFormat<pixel::kFloat, false>{});
        return true;
    case pixel::kHalf:
        bgr ? f(PixelFormat<pixel::kHalf, true>{}) : f(PixelFormat<pixel::kHalf, false>{});
        return true;
    case pixel::kByte:
        bgr ? f(PixelFormat<pixel::kByte, true>{}) : f(PixelFormat<pixel::kByte, false>{});
        return true;
    default:
        return false;
    }
}

} // namespace me
