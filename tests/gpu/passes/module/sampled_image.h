#pragma once

// A host image read the way a bilinear OpenCL sampler with normalised coordinates reads a
// float RGBA image, in the four address modes of the texture settings.

#include "gpu/backends/devices/sampling_modes.h"
#include "runtime/values/vector_math.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace me::test {

struct SampledImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> pixels; // four channels per pixel, row 0 first
    std::int32_t addressMode = 0;

    Vec4f texel(std::int32_t x, std::int32_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {}; // only the border mode reaches outside
        const float* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    Vec4f sample(float s, float t) const {
        const AddressMode mode = addressModeOf(addressMode);
        if (mode == AddressMode::kRepeat) {
            s -= std::floor(s);
            t -= std::floor(t);
        } else if (mode == AddressMode::kMirroredRepeat) {
            s = std::fabs(s - 2.0f * std::rint(0.5f * s));
            t = std::fabs(t - 2.0f * std::rint(0.5f * t));
        }
        const float u = s * float(width);
        const float v = t * float(height);
        const float u0 = std::floor(u - 0.5f);
        const float v0 = std::floor(v - 0.5f);
        const float a = (u - 0.5f) - u0;
        const float b = (v - 0.5f) - v0;
        std::int32_t i0 = std::int32_t(u0), j0 = std::int32_t(v0), i1 = i0 + 1, j1 = j0 + 1;
        corners(i0, i1, width, mode);
        corners(j0, j1, height, mode);
        const Vec4f t00 = texel(i0, j0), t10 = texel(i1, j0), t01 = texel(i0, j1),
                    t11 = texel(i1, j1);
        const auto mix = [&](float p00, float p10, float p01, float p11) {
            return (1 - a) * (1 - b) * p00 + a * (1 - b) * p10 + (1 - a) * b * p01 + a * b * p11;
        };
        return {mix(t00.x, t10.x, t01.x, t11.x), mix(t00.y, t10.y, t01.y, t11.y),
                mix(t00.z, t10.z, t01.z, t11.z), mix(t00.w, t10.w, t01.w, t11.w)};
    }

private:
    // The two texels a bilinear read mixes along one axis.
    static void corners(std::int32_t& i0, std::int32_t& i1, std::int32_t n, AddressMode mode) {
        switch (mode) {
        case AddressMode::kBorder:
            return;
        case AddressMode::kRepeat:
            if (i0 < 0)
                i0 += n;
            if (i1 > n - 1)
                i1 -= n;
            return;
        case AddressMode::kMirroredRepeat:
            i0 = i0 < 0 ? 0 : i0;
            i1 = i1 > n - 1 ? n - 1 : i1;
            return;
        case AddressMode::kClampToEdge:
            break;
        }
        i0 = i0 < 0 ? 0 : i0 > n - 1 ? n - 1 : i0;
        i1 = i1 < 0 ? 0 : i1 > n - 1 ? n - 1 : i1;
    }
};

} // namespace me::test
