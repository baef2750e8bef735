#pragma once

// A position on the layer. Inside the plug-in a point is normalised (0 to 1 across the layer);
// the host keeps it in host units: 16.16 fixed-point pixels of the layer at the call's scale in
// command-entry records, a pair of f64 in the values of callback calls.

#include "params/param_def.h"
#include "params/param_effect.h"
#include "runtime/values/version.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace me {

struct PointF {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const PointF&, const PointF&) = default;
};

// Where a render places a point: taken from its render context.
struct PointSpace {
    struct Rect {
        std::int32_t x = 0, y = 0, width = 0, height = 0;
    };
    Rect reference; // the first frame buffer
    Rect frameRect;
    Rect layerRect;
    std::int32_t secondOriginX = 0;
    std::int32_t secondOriginY = 0;
};

// The call's downsample factors: the input record's ratios in command-entry calls, the inverse
// scales of the render request in callback calls; 1 where the host gives none or a zero.
std::pair<double, double> callDownsampleFactors(CallContext& context);
// Host units per normalised coordinate: the input record's layer size times the downsample
// factors. Reads and writes both use it, so a point written and read back in one call is the
// same point whatever the pixel ratio and the downsampling.
std::pair<double, double> pointHostUnits(CallContext& context);

class PointParam : public ParamDef, public ParamChangedObserver {
public:
    enum Option : std::int32_t {
        kRelative = 0x1, // relative to the layer's size only (no origin shift)
        kRestrict = 0x4, // clamp to [0, 1] and correct the host's value when it leaves that
    };
    enum Mode { kAsIs = 0, kNegateY = 1, kFlipY = 2 };
    // The reset value of points without kRelative.
    static constexpr float kCentre = 0.5f;

    PointParam() = default;

    // A restricted point watches its own changes through the effect (when one is given).
    void init(ParamEffect* effect, ParamDef* parent, const ParamKey& key, std::string_view name,
              PointF defaultPoint, PointF hostPoint, std::int32_t options, std::int32_t flags);
    void init(ParamEffect* effect, ParamDef* parent, const ParamKey& key, std::string_view name,
              PointF defaultPoint, std::int32_t options, std::int32_t flags);
    // Points given by the host in layer space (the host application says so).
    void setLayerSpace(bool layerSpace) { layerSpace_ = layerSpace; }
    void setResetPoint(PointF point) { resetPoint_ = point; }
    // Seeded ranges; applied only during parameter set-up.
    void setRandomRange(CallContext& context, float xLow, float xHigh, float xStep, float yLow,
                        float yHigh, float yStep);
    void setRandomRange(CallContext& context, float low, float high, float step);
    // The same in the call that the thread serves.
    void setRandomRange(float xLow, float xHigh, float xStep, float yLow, float yHigh,
                        float yStep) {
        setRandomRange(threadCallContext(), xLow, xHigh, xStep, yLow, yHigh, yStep);
    }
    void setRandomRange(float low, float high, float step) {
        setRandomRange(threadCallContext(), low, high, step);
    }
    // Projects saved before this version do not show the point.
    void setVisibilityThreshold(Version version) { threshold_ = version; }

    PointF defaultPoint() const { return defaultPoint_; }
    PointF hostPoint() const { return hostPoint_; }
    PointF resetPoint() const { return resetPoint_; }
    std::int32_t options() const { return options_; }
    bool restricted() const { return restrict_; }

    PointF clampPoint(PointF point) const;
    // The point for the call; space is the render's, when the read belongs to a render.
    PointF pointValue(CallContext& context, const PointSpace* space = nullptr,
                      Mode mode = kAsIs) const;
    void setPoint(CallContext& context, PointF point) const;
    // The state rule of the point: 2 (hide) when internal or for older projects, else 0.
    std::int32_t visibilityRule(CallContext& context) const;

    // The observer of a restricted point: puts its own value back inside [0, 1].
    void paramChanged(CallContext& context, const ParamKey& key) override;

    void applySeededValue(CallContext& context, std::int32_t seed,
                          const ParamValue& value) override;
    void applyDefault(CallContext& context) override;
    void applyResetValue(CallContext& context) override;
    void addToHost(CallContext& context) override;

private:
    PointF commandValue(CallContext& context, const PointSpace* space) const;
    PointF callbackValue(CallContext& context, const PointSpace* space) const;

    PointF defaultPoint_;
    PointF hostPoint_;
    PointF resetPoint_;
    PointF seedLow_{0.0f, 0.0f};
    PointF seedHigh_{1.0f, 1.0f};
    PointF seedStep_{0.0f, 0.0f};
    std::int32_t options_ = 0;
    bool restrict_ = false;
    bool relative_ = false;
    bool layerSpace_ = false;
    Version threshold_;
};

} // namespace me
