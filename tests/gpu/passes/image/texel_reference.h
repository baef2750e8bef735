#pragma once

// Host pictures and a reference of how a texture's sampler reads them, for checking kernels
// against docs/kernels.md.

#include "gpu/backends/devices/sampling_modes.h"
#include "gpu/passes/image/pyramid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace me::test {

using Texel = std::array<float, 4>;

// Texels row by row from row 0, four channels each, as a float texture holds them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Texel> texels;

    Picture(int w, int h, Texel fill = {})
        : width(w), height(h), texels(std::size_t(w * h), fill) {}
    Texel& at(int x, int y) { return texels[std::size_t(y * width + x)]; }
    const Texel& at(int x, int y) const { return texels[std::size_t(y * width + x)]; }
};

// Every channel differs and no row, column or channel is a mirror or a linear ramp of
// another, so swapped axes, flipped rows and interpolation weights all show.
inline Picture asymmetricPattern(int w, int h) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                p.at(x, y)[std::size_t(c)] = float((x * 7 + y * 13 + c * 5 + x * y) % 17) / 16.0f;
    return p;
}

inline Texel operator+(Texel a, const Texel& b) {
    for (std::size_t c = 0; c < 4; ++c)
        a[c] += b[c];
    return a;
}
inline Texel operator*(Texel a, float s) {
    for (float& v : a)
        v *= s;
    return a;
}

// A texel index along one axis after the address mode; -1 for a border read.
inline int addressed(int i, int size, AddressMode mode) {
    switch (mode) {
    case AddressMode::kClampToEdge:
    case AddressMode::kMirroredRepeat: // mirrored coordinates are folded before indexing
        return std::clamp(i, 0, size - 1);
    case AddressMode::kBorder:
        return i < 0 || i >= size ? -1 : i;
    case AddressMode::kRepeat:
        break;
    }
    throw std::invalid_argument("the reference does not repeat");
}

inline Texel texelOrBorder(const Picture& p, int x, int y) {
    return x < 0 || y < 0 ? Texel{} : p.at(x, y);
}

// A read at normalised (u, v) through a sampler with normalised coordinates, as OpenCL 1.2
// defines nearest and linear filtering.
inline Texel sample(const Picture& p, float u, float v, std::int32_t filter,
                    std::int32_t addressMode) {
    const AddressMode mode = addressModeOf(addressMode);
    const auto fold = [&](float s) {
        if (mode != AddressMode::kMirroredRepeat)
            return s;
        return std::fabs(s - 2.0f * std::rint(0.5f * s));
    };
    const float su = fold(u) * float(p.width);
    const float sv = fold(v) * float(p.height);
    if (filterModeOf(filter) == FilterMode::kNearest)
        return texelOrBorder(p, addressed(int(std::floor(su)), p.width, mode),
                             addressed(int(std::floor(sv)), p.height, mode));
    const float fx = std::floor(su - 0.5f);
    const float fy = std::floor(sv - 0.5f);
    const float a = su - 0.5f - fx;
    const float b = sv - 0.5f - fy;
    const int x0 = addressed(int(fx), p.width, mode), x1 = addressed(int(fx) + 1, p.width, mode);
    const int y0 = addressed(int(fy), p.height, mode), y1 = addressed(int(fy) + 1, p.height, mode);
    return texelOrBorder(p, x0, y0) * ((1 - a) * (1 - b)) +
           texelOrBorder(p, x1, y0) * (a * (1 - b)) + texelOrBorder(p, x0, y1) * ((1 - a) * b) +
           texelOrBorder(p, x1, y1) * (a * b);
}

inline float pixelCentre(int i, int size) {
    return (float(i) + 0.5f) / float(size);
}

// What the kernels compute, per docs/kernels.md. Each returns the region's pixels; `filter`
// and `addressMode` are the settings of the textures read.
struct Sampling {
    std::int32_t filter = 0;
    std::int32_t addressMode = 0;
};

template <typename F>
Picture eachPixel(int w, int h, F f) {
    Picture out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.at(x, y) = f(x, y);
    return out;
}

inline Picture referenceCopy(const Picture& source, int w, int h) {
    return eachPixel(w, h, [&](int x, int y) {
        return source.at(std::min(x, source.width - 1), std::min(y, source.height - 1));
    });
}

inline Picture referenceDownsample(const Picture& source, Sampling s, int w, int h, float texelX,
                                   float texelY) {
    const float hx = 0.5f * texelX * float(h) / float(w), hy = 0.5f * texelY;
    return eachPixel(w, h, [&](int x, int y) {
        const float u = pixelCentre(x, w), v = pixelCentre(y, h);
        const auto at = [&](float du, float dv) {
            return sample(source, u + du, v + dv, s.filter, s.addressMode);
        };
        return (at(-hx, -hy) + at(hx, -hy) + at(-hx, hy) + at(hx, hy)) * 0.25f;
    });
}

inline Picture referenceTexelCopy(const Picture& source, Sampling s, int w, int h) {
    const float tx = 1.0f / float(w), ty = 1.0f / float(h);
    return eachPixel(w, h, [&](int x, int y) {
        return sample(source, (float(x) + 0.5f) * tx, (float(y) + 0.5f) * ty, s.filter,
                      s.addressMode);
    });
}

inline Picture referenceLevelBlend(const Picture& coarse, const Picture& fine, Sampling s, int w,
                                   int h, float weight) {
    return eachPixel(w, h, [&](int x, int y) {
        const float u = pixelCentre(x, w), v = pixelCentre(y, h);
        const Texel c = sample(coarse, u, v, s.filter, s.addressMode);
        const Texel f = sample(fine, u, v, s.filter, s.addressMode);
        Texel out;
        for (std::size_t k = 0; k < 4; ++k)
            out[k] = c[k] + (f[k] - c[k]) * weight;
        return out;
    });
}

inline constexpr int kRadiusTaps = 16;

inline Picture referenceRadius(const Picture& source, Sampling s, int w, int h, float radius,
                               float cx, float cy) {
    return eachPixel(w, h, [&](int x, int y) {
        const float u = pixelCentre(x, w), v = pixelCentre(y, h);
        Texel sum{};
        for (int i = 0; i < kRadiusTaps; ++i) {
            const float scale = 1.0f + (radius - 1.0f) / (kRadiusTaps - 1) * float(i);
            sum = sum + sample(source, cx + (u - cx) / scale, cy + (v - cy) / scale, s.filter,
                               s.addressMode);
        }
        return sum * (1.0f / kRadiusTaps);
    });
}

inline constexpr Sampling kLevelSampling{0, 2}; // how the pyramid reads its levels while building
inline constexpr Sampling kBlendSampling{1, 2}; // and its two levels while blending

// The pyramid's result for a source of the region's size; a scale of one or more copies.
inline Picture referencePyramid(const Picture& source, float scale, float aspectFactor) {
    const int w = source.width, h = source.height;
    Picture current = referenceCopy(source, w, h), previous = current;
    if (scale >= 1.0f)
        return current;
    int u = 1;
    for (int i = 1; i < pyramidLevelCount(scale); ++i) {
        previous = current;
        const int lw = w / (2 * u), lh = h / (2 * u);
        if (lw >= 4 && lh >= 4) {
            current = referenceDownsample(current, kLevelSampling, lw, lh,
                                          float(lw) / float(lh) * aspectFactor / float(w / u),
                                          1.0f / float(h / u));
            u *= 2;
        } else {
            current = referenceCopy(current, w / u, h / u);
        }
    }
    const Picture coarse =
        referenceTexelCopy(current, kLevelSampling, current.width, current.height);
    const Picture fine =
        referenceTexelCopy(previous, kLevelSampling, previous.width, previous.height);
    return referenceLevelBlend(coarse, fine, kBlendSampling, w, h, pyramidBlendWeight(scale));
}

} // namespace me::test
