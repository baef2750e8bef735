#pragma once

// The state rules of the module effect's own sliders, and the small holders that pass a curve
// on.

#include "runtime/values/easing_curve.h"

#include <array>
#include <cstdint>

namespace me::module {

// State flags for a zoom method (its mode) and a checkbox.
std::int32_t shownForMode0(std::int32_t mode);
std::int32_t shownForMode1(std::int32_t mode);
// Disabled while the mode is not 1 and the checkbox is on, else enabled.
std::int32_t enabledByModeAndCheck(std::int32_t mode, bool checked);

// Lets a curve that another object owns be handed on where a curve is expected.
class CurveForwarder final : public EasingCurve {
public:
    explicit CurveForwarder(const EasingCurve& curve) : curve_(curve) {}
    float valueAt(float t, std::int32_t variant) const override {
        return curve_.valueAt(t, variant);
    }

private:
    const EasingCurve& curve_;
};

// The answer of a holder with nothing to forward.
inline std::array<float, 3> emptyTriple() {
    return {0.0f, 0.0f, 0.0f};
}

} // namespace me::module
