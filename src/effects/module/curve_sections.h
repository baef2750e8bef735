#pragma once

// The three further curve sets of the module effect: bounces, powers and two stages. Each turns
// its sliders into a snapshot, a snapshot into its curve, and can write a snapshot back.

#include "effects/module/param_set.h"

#include <array>
#include <cstdint>
#include <memory>

namespace me {

// Bounces that shrink by a constant ratio: count n, height p and decay r (fractions).
class ProfileCurve final : public EasingCurve {
public:
    ProfileCurve(std::int32_t count, float height, float decay);
    // The share of the first bounce in the whole run.
    float measure() const;
    // The height at x in [0, 1]; flip gives 1 - the height.
    float evaluate(float x, bool flip) const;
    float valueAt(float t, std::int32_t variant) const override {
        return evaluate(t, variant != 0);
    }

private:
    std::int32_t count_;
    float a_;
    float r_;
    float total_ = 0.0f;
    float d_;
    float e_;
};

class ProfileSection final : public ParamSetBase {
public:
    struct Snapshot {
        std::int32_t count = 0;
        float first = 0.0f;
        float second = 0.0f;
    };

    ProfileSection();
    void define(ParamDef* parent, std::int32_t count, float first, float second);
    Snapshot snapshot(CallContext& context) const;
    std::unique_ptr<ProfileCurve> value(CallContext& context) const;
    void apply(CallContext& context, const Snapshot& snapshot) const;
    std::unique_ptr<EasingCurve> makeEvaluator(CallContext& context) override {
        return value(context);
    }

private:
    FloatParam count_{param_kind::kWholeFloat};
    FloatParam first_;
    FloatParam second_;
};

// A power curve: 1 - |1 - x|^power, rounded towards a circle, held at its ends.
class ShapeCurve final : public EasingCurve {
public:
    struct Values {
        float power = 1.0f;
        float roundness = 0.0f;
        float holdStart = 0.0f;
        bool reverse = false;
        float holdEnd = 0.0f;
        std::int32_t option = 0;
        bool current = true; // the project's version rounds with the current rule
    };
    explicit ShapeCurve(Values values) : v_(values) {}
    const Values& values() const { return v_; }
    float valueAt(float t, std::int32_t variant) const override;
    // Where the curve first reaches 1 on the search grid.
    float reachesOne() const;

private:
    Values v_;
};

class ShapeSection final : public ParamSetBase {
public:
    struct Snapshot {
        float first = 0.0f;
        float second = 0.0f;
        float third = 0.0f;
        bool check = false;
        float fifth = 0.0f;
    };

    ShapeSection();
    // fifth == kShapeNoFifth leaves the fifth slider out.
    void define(ParamDef* parent, std::int32_t option, float first, float second, float third,
                bool check, float fifth);
    bool hasFifth() const { return hasFifth_; }
    Snapshot snapshot(CallContext& context) const;
    std::unique_ptr<ShapeCurve> value(CallContext& context) const;
    void apply(CallContext& context, const Snapshot& snapshot) const;
    std::unique_ptr<EasingCurve> makeEvaluator(CallContext& context) override {
        return value(context);
    }

private:
    std::int32_t option_ = 0;
    bool hasFifth_ = false;
    FloatParam first_;
    FloatParam second_;
    FloatParam third_;
    CheckboxParam check_;
    FloatParam fifth_;
};

// Two easing curves, the first below a split point and the second, mirrored, above it.
class BlendCurve final : public EasingCurve {
public:
    BlendCurve(const std::array<float, 8>& values, Version version);
    float valueAt(float t, std::int32_t variant) const override;

private:
    std::array<float, 8> v_;
    EasingTable first_;
    EasingTable second_;
};

class BlendSection final : public ParamSetBase {
public:
    // out0 .. out3, the split c, then a4 .. a6.
    using Snapshot = std::array<float, 8>;

    BlendSection();
    void define(ParamDef* parent, const std::array<float, 6>& values);
    static Snapshot snapshotOf(const std::array<float, 6>& values);
    // The six values a snapshot stands for.
    static std::array<float, 6> valuesOf(const Snapshot& snapshot);
    Snapshot snapshot(CallContext& context) const;
    std::unique_ptr<BlendCurve> value(CallContext& context) const;
    void apply(CallContext& context, const Snapshot& snapshot) const;
    std::unique_ptr<EasingCurve> makeEvaluator(CallContext& context) override {
        return value(context);
    }

private:
    std::array<FloatParam, 6> a_;
};

} // namespace me
