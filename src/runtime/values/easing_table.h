#pragma once

// The easing curve of the effect's animation parameters as a lookup table: 301 points of a
// Bezier curve, evaluated by linear interpolation and extrapolated linearly outside [0, 1].

#include "runtime/values/easing_curve.h"
#include "runtime/values/version.h"

#include <array>
#include <cstddef>

namespace me {

// Projects saved before this version ease with the older cubic curve.
bool isLegacyCurveVersion(Version version);

class EasingTable final : public EasingCurve {
public:
    static constexpr std::size_t kPoints = 301;
    static constexpr float kDivisor = 300.0f;     // t = i / kDivisor
    static constexpr float kControlScale = 0.01f; // a and b are percentages
    static constexpr float kBlend = 0.25f;        // weight of the quintic's inner controls
    static constexpr float kLowProbe = 0.001f;    // where the slope below 0 is measured
    static constexpr float kHighStep = 0.001f;    // and the width of the slope above 1
    static constexpr float kHighProbe = 1.0f - kHighStep;

    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };

    // a and b shape the ease-in and ease-out, c and d the overshoot of the current curve.
    EasingTable(float a, float b, float c, float d, Version version);
    void rebuild(float a, float b, float c, float d);

    float evaluate(float x) const;
    // The first segment i with x(i) < x <= x(i + 1), or 0 when there is none.
    std::size_t segmentOf(float x) const;
    float interpolate(float x, std::size_t segment) const;

    float valueAt(float t, std::int32_t) const override { return evaluate(t); }
    bool legacyCurve() const { return legacy_; }
    const std::array<Point, kPoints>& points() const { return points_; }

private:
    std::array<Point, kPoints> points_{};
    bool legacy_;
};

} // namespace me
