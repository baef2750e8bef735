#pragma once

#include "runtime/values/easing_curve.h"

#include <functional>
#include <vector>

namespace me::test {

// A curve given by a function, noting every position it is asked for.
class RecordingCurve final : public EasingCurve {
public:
    explicit RecordingCurve(std::function<float(float)> f) : f_(std::move(f)) {}
    float valueAt(float t, std::int32_t variant) const override {
        asked.push_back(t);
        variants.push_back(variant);
        return f_(t);
    }
    mutable std::vector<float> asked;
    mutable std::vector<std::int32_t> variants;

private:
    std::function<float(float)> f_;
};

} // namespace me::test
