#pragma once

// What the module effect's kernel computes, as docs/kernels.md describes it.

#include "gpu/backends/devices/output_region.h"
#include "sampled_image.h"

#include <span>

namespace me::test {

inline Vec2f pixelCentre(std::int32_t x, std::int32_t y, const OutputRegion& region) {
    return {(float(x) + 0.5f) / float(region.width), (float(y) + 0.5f) / float(region.height)};
}

// The mean of the reads at c + (p - c) / v over the positive values; the read at p without one.
inline Vec4f moduleEffectReference(const SampledImage& in, Vec2f p, Vec2f c,
                                   std::span<const float> values) {
    Vec4f sum{};
    int taken = 0;
    for (const float v : values) {
        if (!(v > 0))
            continue;
        const Vec4f s = in.sample(c.x + (p.x - c.x) / v, c.y + (p.y - c.y) / v);
        sum = {sum.x + s.x, sum.y + s.y, sum.z + s.z, sum.w + s.w};
        ++taken;
    }
    if (taken == 0)
        return in.sample(p.x, p.y);
    const float k = float(taken);
    return {sum.x / k, sum.y / k, sum.z / k, sum.w / k};
}

} // namespace me::test
