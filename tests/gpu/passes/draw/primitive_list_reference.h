/*
 * Computes on the CPU the colour one pixel should get from the list. drawnPixel maps the pixel's
 * centre to a point, then walks the flat float list: reference::cellsOf says how many floats the
 * entry at hand takes, and reference::coverage how much of the pixel it covers. Entries are
 * blended in list order, so later ones lie over earlier ones. Lengths are fractions of the
 * picture's height, with x stretched by the aspect to match.
 */
#pragma once

// What the primitive-list kernel computes (docs/kernels.md, entry 46), in C++: the colour of
// one output pixel from its input colour and the list's cells.

#include "gpu/passes/draw/draw_primitive.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace me::test {

struct ListSettings {
    std::int32_t width, height;
    float aspect, lineUnit, halfLineUnit, inverseLineUnit, softness;
    std::int32_t count;
};

// Channels as the texture holds them: blue, green, red, alpha.
using Texel = std::array<float, 4>;

namespace reference {

constexpr int kMaxSamples = 256;
constexpr float kMarkerArm = 6.0f;
constexpr float kDash = 8.0f;

struct P {
    float x, y;
};
inline P sub(P a, P b) {
    return {a.x - b.x, a.y - b.y};
}
inline float len(P a) {
    return std::sqrt(a.x * a.x + a.y * a.y);
}
inline float dot(P a, P b) {
    return a.x * b.x + a.y * b.y;
}

// Projects p on the line through a and b and clamps to the segment's ends. When a equals b, l2 is
// 0 and t stays 0, which avoids a division by zero and gives the distance to a.
inline float segmentDistance(P p, P a, P b) {
    const P ab = sub(b, a);
    const float l2 = dot(ab, ab);
    const float t = l2 > 0 ? std::clamp(dot(sub(p, a), ab) / l2, 0.0f, 1.0f) : 0.0f;
    return len(sub(p, {a.x + t * ab.x, a.y + t * ab.y}));
}

// Signed distance from l, taken from the box's centre, to a box of half extents h: negative
// inside, so h = (2, 1), r = 0 and l = (0, 0) give -1. The radius cannot exceed the smaller half
// extent.
inline float boxDistance(P l, P h, float r) {
    r = std::clamp(r, 0.0f, std::min(h.x, h.y));
    const P q{std::fabs(l.x) - h.x + r, std::fabs(l.y) - h.y + r};
    return len({std::max(q.x, 0.0f), std::max(q.y, 0.0f)}) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// floor keeps the phase within one period for negative lengths too: with lineUnit 1, along = -1
// becomes 7 of 8 and falls in the gap.
inline float dash(float along, float lineUnit) {
    const float period = kDash * lineUnit;
    return along - std::floor(along / period) * period < 0.5f * period ? 1.0f : 0.0f;
}

inline int cellsOf(int type, const float* c) {
    switch (type) {
    case 1:
        return 16;
    case 2:
        return 14;
    case 3:
        return 10;
    case 4:
        return 22;
    case 5:
        // The point count is clamped just as coverage clamps it, so both read the same cells;
        // c[23] = 3 makes 30.
        return 24 + 2 * std::clamp(static_cast<int>(c[23]), 0, kMaxSamples);
    case 6:
        return 10;
    case 7:
        return 12;
    default:
        return 0;
    }
}

inline float coverage(int type, const float* c, P p, const ListSettings& k) {
    const float a = k.aspect, lu = k.lineUnit, half = k.halfLineUnit;
    const float ramp = k.inverseLineUnit / k.softness;
    // Zero on the edge and outside it, rising to 1 at a depth of softness / inverseLineUnit
    // inside.
    const auto cover = [&](float d) { return std::clamp(-d * ramp, 0.0f, 1.0f); };
    const bool dashed = c[5] != 0.0f;
    float d = 1.0f, fill = 0.0f, fillD = 1.0f, along = 0.0f;
    switch (type) {
    case 1: {
        const P q = sub(p, {c[6] * a, c[7]});
        const float arm = kMarkerArm * lu;
        for (int i = 0; i < 2; ++i) {
            const P dir{c[8 + 4 * i], c[9 + 4 * i]};
            const float di =
                segmentDistance(q, {-arm * dir.x, -arm * dir.y}, {arm * dir.x, arm * dir.y}) - half;
            if (di < d) {
                d = di;
                along = dot(q, dir) + arm;
            }
        }
        break;
    }
    case 2:
        d = segmentDistance(p, {c[6], c[7]}, {c[8], c[9]}) - half;
        along = len(sub(p, {c[6], c[7]}));
        break;
    case 3: {
        const P centre{c[6] * a, c[7]};
        const float dist = len(sub(p, centre));
        if (c[9] != 0.0f) {
            d = std::fabs(dist - c[8]) - half;
            along = std::atan2(p.y - centre.y, p.x - centre.x) * c[8];
        } else {
            d = dist - c[8];
        }
        break;
    }
    case 4: {
        const float s = c[10], sn = c[13], cs = c[14];
        // Undoes the scale about (c[11], c[12]) first, then turns about (c[15], c[16]); x is
        // multiplied by the aspect before turning, or the rotation would shear.
        const P u{(p.x / a - c[11]) / s + c[11], (p.y - c[12]) / s + c[12]};
        const float X = (u.x - c[15]) * a, Y = u.y - c[16];
        const P l{X * cs - Y * sn - (c[6] - c[15]) * a, X * sn + Y * cs - (c[7] - c[16])};
        const int corner = (l.x < 0 ? 1 : 0) + (l.y < 0 ? 2 : 0);
        const float sd = boxDistance(l, {c[8], c[9]}, c[17 + corner]) * s;
        // A band reaching one lineUnit inward from the edge; both terms are negative only for -lu
        // < sd < 0.
        d = std::max(sd, -sd - lu);
        along = (std::fabs(l.x) + std::fabs(l.y)) * s;
        fill = c[21];
        fillD = sd;
        break;
    }
    case 5: {
        const P st{c[6], c[7]}, e{c[8], c[9]};
        const float dotRadius = 0.5f * c[22];
        d = segmentDistance(p, st, e) - half;
        along = len(sub(p, st));
        float best =
            std::min(segmentDistance(p, {c[14], c[15]}, e), segmentDistance(p, {c[18], c[19]}, e)) -
            half;
        const int n = std::clamp(static_cast<int>(c[23]), 0, kMaxSamples);
        for (int i = 0; i < n; ++i)
            best = std::min(best, len(sub(p, {c[24 + 2 * i], c[25 + 2 * i]})) - dotRadius);
        // Only the line from st to e takes dashes, and this case has no fill, so it returns here.
        return std::max(cover(best), cover(d) * (dashed ? dash(along, lu) : 1.0f));
    }
    case 6: {
        const float dist = len(sub(p, {c[6] * a, c[7]}));
        d = std::max(dist - c[8], c[9] - dist);
        break;
    }
    case 7: {
        const P l = sub(p, {c[6] * a, c[7]});
        const float sd = boxDistance(l, {c[8], c[9]}, 0.0f);
        const float border = std::max(c[11], 0.0f) * lu;
        d = border > 0 ? std::max(sd, -sd - border) : 1.0f;
        along = std::fabs(l.x) + std::fabs(l.y);
        fill = c[10];
        fillD = sd;
        break;
    }
    default:
        return 0.0f;
    }
    return std::max(cover(d) * (dashed ? dash(along, lu) : 1.0f), fill * cover(fillD));
}

} // namespace reference

inline std::vector<float> cellFloats(const DrawCells& cells) {
    std::vector<float> floats(cells.size());
    std::transform(cells.begin(), cells.end(), floats.begin(), cellValue);
    return floats;
}

// The pixel (x, y) drawn over `input`.
inline Texel drawnPixel(const ListSettings& k, const std::vector<float>& cells, int x, int y,
                        Texel input) {
    const reference::P p{(static_cast<float>(x) + 0.5f) / static_cast<float>(k.width) * k.aspect,
                         (static_cast<float>(y) + 0.5f) / static_cast<float>(k.height)};
    std::size_t at = 0;
    Texel out = input;
    for (int i = 0; i < k.count && at < cells.size(); ++i) {
        const float* c = cells.data() + at;
        const int type = static_cast<int>(c[0]);
        const int size = reference::cellsOf(type, c);
        // An unknown type has no known length, so the next entry cannot be found and the walk
        // ends.
        if (size == 0)
            break;
        const float alpha = reference::coverage(type, c, p, k) * c[4];
        if (alpha > 0.0f) {
            // The cells hold red first, the texel blue first.
            const float ink[3] = {c[3], c[2], c[1]};
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = ink[ch] * alpha + out[ch] * (1.0f - alpha);
            out[3] = alpha + out[3] * (1.0f - alpha);
        }
        at += static_cast<std::size_t>(size);
    }
    return out;
}

} // namespace me::test
