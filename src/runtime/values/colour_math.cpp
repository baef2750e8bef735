/*
 * Converts colours between RGB, HSV and YUV, and blends hues and saturation. The functions are
 * pure and share no state. Hue is a fraction of a turn here, except in hsvSectorToRgb, which takes
 * degrees.
 */
#include "runtime/values/colour_math.h"

#include "runtime/values/saturating_cast.h"

namespace me {
namespace {

constexpr float step(float edge, float x) {
    return x < edge ? 0.0f : 1.0f;
}
Vec3f fract3(Vec3f v) {
    return each(v, [](float c) { return fract(c); });
}

} // namespace

Vec3f rgbToHsv(Vec3f c) {
    const Vec4f k{0.0f, -1.0f / 3.0f, 2.0f / 3.0f, -1.0f};
    const Vec4f p = mix(Vec4f{c.z, c.y, k.w, k.z}, Vec4f{c.y, c.z, k.x, k.y}, step(c.z, c.y));
    const Vec4f q = mix(Vec4f{p.x, p.y, p.w, c.x}, Vec4f{c.x, p.y, p.z, p.x}, step(p.x, c.x));
    // q.x holds the largest channel, so d is the chroma. For grey d is 0, and e keeps both
    // divisions below finite: (0.5, 0.5, 0.5) gives hue 0 and saturation 0.
    const float d = q.x - std::fminf(q.w, q.y);
    constexpr float e = 1.0e-10f;
    return {std::fabs(q.z + (q.w - q.y) / (6.0f * d + e)), d / (q.x + e), q.x};
}

Vec3f hsvToRgb(Vec3f c) {
    const Vec3f k{1.0f, 2.0f / 3.0f, 1.0f / 3.0f};
    const Vec3f p = abs3(fract3(splat<Vec3f>(c.x) + k) * 6.0f - splat<Vec3f>(3.0f));
    const Vec3f ones = splat<Vec3f>(1.0f);
    return c.z * mix(ones, clamp3(p - ones, 0.0f, 1.0f), c.y);
}

Vec3f hsvSectorToRgb(float h, float s, float v) {
    // An infinite or NaN hue falls back to the start of sector 0.
    const float scaled = h / kHueSector;
    const float whole = std::isfinite(scaled) ? std::floor(scaled) : 0.0f;
    const float f = std::isfinite(scaled) ? scaled - whole : 0.0f;
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    // The second remainder brings negative hues into 0..5: -30 degrees has floor -1, which becomes
    // sector 5 with f = 0.5.
    const int sector = ((saturatingCast<int>(std::fmod(whole, 6.0f)) % 6) + 6) % 6;
    switch (sector) {
    case 0:
        return {v, t, p};
    case 1:
        return {q, v, p};
    case 2:
        return {p, v, t};
    case 3:
        return {p, q, v};
    case 4:
        return {t, p, v};
    default:
        return {v, p, q};
    }
}

Vec3f mixHue(Vec3f a, Vec3f b, float t, HueDirection direction) {
    switch (direction) {
    case HueDirection::kShortest:
        if (std::fabs(a.x - b.x) > 0.5f)
            (a.x < b.x ? a.x : b.x) += 1.0f;
        break;
    case HueDirection::kUpward:
        if (b.x < a.x)
            b.x += 1.0f;
        break;
    case HueDirection::kDownward:
        if (a.x < b.x)
            a.x += 1.0f;
        break;
    }
    // Raising one hue by a full turn lets a plain mix cross the seam: 0.9 to 0.1 becomes 0.9 to
    // 1.1, and t = 0.75 gives 1.05, brought back to 0.05.
    Vec3f result = mix(a, b, t);
    if (result.x >= 1.0f)
        result.x -= 1.0f;
    return result;
}

Vec3f adjustSaturation(Vec3f c, float amount) {
    const float luma = dot3(clamp3(c, 0.0f, 1.0f), Vec3f{0.2126f, 0.7152f, 0.0722f});
    return mix(c, splat<Vec3f>(luma), amount);
}

Vec3f rgbToYuv(Vec3f c) {
    return {0.299f * c.x + 0.587f * c.y + 0.114f * c.z,
            -0.14713f * c.x - 0.28886f * c.y + 0.436f * c.z,
            0.615f * c.x - 0.51499f * c.y - 0.10001f * c.z};
}

Vec3f yuvToRgb(Vec3f c) {
    return {c.x + 1.13983f * c.z, c.x - 0.39465f * c.y - 0.58060f * c.z, c.x + 2.03211f * c.y};
}

} // namespace me
