#pragma once

#include <cstdint>

namespace me {

// A curve of the effect's animation parameters, evaluated by the passes that shape or sample
// values over time.
class EasingCurve {
public:
    virtual ~EasingCurve() = default;
    // The curve's value at t; the render passes ask for variant 0.
    virtual float valueAt(float t, std::int32_t variant) const = 0;
};

} // namespace me
