#pragma once

// Host pictures and a reference of how a texture's sampler reads them, for checking kernels
// against docs/kernels.md.

#include "gpu/backends/devices/sampling_modes.h"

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

} // namespace me::test
