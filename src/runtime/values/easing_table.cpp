/*
 * Samples a Bezier curve into a table of points and answers queries by finding the segment around
 * x and interpolating in it. The version given at construction picks the cubic or the quintic
 * form, and later rebuilds keep that choice. Outside 0..1 the curve continues as a straight line
 * with the slope measured near that end.
 */
#include "runtime/values/easing_table.h"

namespace me {

namespace {

constexpr Version kCurrentCurveVersion{5, 2, 0};

float cubic(float t, const float (&c)[4]) {
    const float u = 1.0f - t;
    return u * u * u * c[0] + 3.0f * u * u * t * c[1] + 3.0f * u * t * t * c[2] + t * t * t * c[3];
}

float quintic(float t, const float (&c)[6]) {
    const float u = 1.0f - t;
    const float t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
    const float u2 = u * u, u3 = u2 * u, u4 = u3 * u, u5 = u4 * u;
    return u5 * c[0] + 5.0f * u4 * t * c[1] + 10.0f * u3 * t2 * c[2] + 10.0f * u2 * t3 * c[3] +
           5.0f * u * t4 * c[4] + t5 * c[5];
}

} // namespace

bool isLegacyCurveVersion(Version version) {
    return version < kCurrentCurveVersion;
}

EasingTable::EasingTable(float a, float b, float c, float d, Version version)
    : legacy_(isLegacyCurveVersion(version)) {
    // rebuild reads legacy_, so the flag has to be set first, as the initializer list does.
    rebuild(a, b, c, d);
}

void EasingTable::rebuild(float a, float b, float c, float d) {
    const float b1 = a * kControlScale;
    const float cc = b * kControlScale;
    const float dd = c;
    const float ff = d;
    const float l = kBlend;
    if (legacy_) {
        // The cubic ignores c and d. With a = b = 0 both coordinates use the same controls, so the
        // curve is y = x.
        const float xs[4] = {0.0f, b1, 1.0f - cc, 1.0f};
        const float ys[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        for (std::size_t i = 0; i + 1 < kPoints; ++i) {
            const float t = float(i) / kDivisor;
            points_[i] = {cubic(t, xs), cubic(t, ys)};
        }
    } else {
        const float cross = b1 * cc * l;
        const float xs[6] = {
            0.0f,
            b1 * l + 0.5f * b1 * dd - b1 * dd * l - cross * dd * (1.0f - ff),
            b1 - 0.5f * b1 * dd - cross * dd * (1.0f - ff),
            1.0f - cc + 0.5f * cc * ff + cross * ff * (1.0f - dd),
            1.0f - cc * l - 0.5f * cc * ff + cc * ff * l + cross * ff * (1.0f - dd),
            1.0f,
        };
        // c pulls the third control below 0 and d lifts the fourth above 1, which makes the
        // overshoot.
        const float ys[6] = {0.0f, 0.0f, -dd, 1.0f + ff, 1.0f, 1.0f};
        for (std::size_t i = 0; i + 1 < kPoints; ++i) {
            const float t = float(i) / kDivisor;
            points_[i] = {quintic(t, xs), quintic(t, ys)};
        }
    }
    // The end is pinned so that rounding cannot leave x = 1 outside the table.
    points_[kPoints - 1] = {1.0f, 1.0f};
}

std::size_t EasingTable::segmentOf(float x) const {
    for (std::size_t i = 0; i + 1 < kPoints; ++i)
        if (points_[i].x < x && x <= points_[i + 1].x)
            return i;
    // x = 0 lands here, since the first point is at 0 and the test wants a strictly smaller x.
    return 0;
}

float EasingTable::interpolate(float x, std::size_t segment) const {
    const Point& p = points_[segment];
    const Point& q = points_[segment + 1];
    const float w = q.x - p.x;
    // A segment without width would divide by zero; the negated test also catches NaN.
    if (!(w > 0.0f))
        return p.y;
    const float s = (x - p.x) / w;
    return (1.0f - s) * p.y + s * q.y;
}

float EasingTable::evaluate(float x) const {
    const auto inside = [this](float v) { return interpolate(v, segmentOf(v)); };
    if (x < 0.0f) {
        const float y0 = inside(0.0f);
        return y0 + (inside(kLowProbe) - y0) / kLowProbe * x;
    }
    if (x > 1.0f) {
        const float y1 = inside(kHighProbe);
        return y1 + (inside(1.0f) - y1) / kHighStep * (x - kHighProbe);
    }
    return inside(x);
}

} // namespace me
