#pragma once

#include <algorithm>

// Per-pixel operations of the CPU drawing paths. Colours are straight (not multiplied by
// alpha); comparisons with 0 and 1 are exact, so a NaN alpha takes the general branch.
namespace me {

struct ColorF {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    friend bool operator==(const ColorF&, const ColorF&) = default;
};

inline void copyPixel(ColorF& d, const ColorF& s) {
    d = s;
}

namespace detail {
// d.a = A and, when A > 0, d.rgb = (R, G, B) / A.
inline void storeWeighted(ColorF& d, float R, float G, float B, float A) {
    d.a = A;
    if (A > 0.0f) {
        const float inverse = 1.0f / A;
        d.r = R * inverse;
        d.g = G * inverse;
        d.b = B * inverse;
    }
}
} // namespace detail

inline void blendOver(ColorF& d, const ColorF& s) {
    if (s.a == 0.0f)
        return;
    if (s.a == 1.0f || d.a == 0.0f) {
        d = s;
        return;
    }
    const float k = (1.0f - s.a) * d.a;
    detail::storeWeighted(d, k * d.r + s.a * s.r, k * d.g + s.a * s.g, k * d.b + s.a * s.b,
                          std::max(s.a, d.a));
}

inline void blendOverCoverage(ColorF& d, const ColorF& s, float c) {
    if (s.a == 0.0f)
        return;
    if (c == 1.0f) {
        blendOver(d, s);
        return;
    }
    const float rest = 1.0f - c;
    if (s.a == 1.0f) {
        const float k = rest * d.a;
        detail::storeWeighted(d, k * d.r + c * s.r, k * d.g + c * s.g, k * d.b + c * s.b, k + c);
        return;
    }
    const float cs = c * s.a;
    const float k = d.a != 0.0f ? ((1.0f - s.a) * c + rest) * d.a : 0.0f;
    detail::storeWeighted(d, k * d.r + cs * s.r, k * d.g + cs * s.g, k * d.b + cs * s.b,
                          std::max(s.a, d.a) * c + rest * d.a);
}

// Coverage c of s replaces that share of d: the alpha-weighted mean, also where d or s is
// transparent, so edges over transparent pixels keep their colour.
inline void copyCoverage(ColorF& d, const ColorF& s, float c) {
    if (c == 1.0f) {
        d = s;
        return;
    }
    const float k = (1.0f - c) * d.a;
    const float cs = c * s.a;
    detail::storeWeighted(d, k * d.r + cs * s.r, k * d.g + cs * s.g, k * d.b + cs * s.b, cs + k);
}

} // namespace me
