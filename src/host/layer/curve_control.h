#pragma once

// The drawn control that plots the effect's animation curves through the host's drawing
// services, in the host colour scheme.

#include <cstdint>

namespace me {

class CallContext;

// One animation curve as the drawing sees it.
class CurveSource {
public:
    virtual ~CurveSource() = default;
    // The curve's value at x in 0..1.
    virtual double valueAt(double x) const = 0;
    // 0, 1 or 2: chooses the pen the curve is drawn with.
    virtual std::uint32_t drawingMode() const = 0;
};

// Maps curve values to the control's vertical positions and steps to x.
struct CurveScale {
    CurveScale(const CurveSource& curve, std::int32_t steps, std::int32_t height);
    double xAt(std::int32_t i) const;
    float yOf(double value) const;
    float yAt(const CurveSource& curve, std::int32_t i) const;

    std::int32_t steps;
    float height;
    float level1Y, level2Y;
    float lo, hi, range;
};

// True selects the secondary-text pen, false the accent pen.
bool curvePenChoice(std::uint32_t mode, bool byDefault);

// Draws the control for the context's draw event (command 15); `second` may be null. A missing
// drawing service draws nothing, silently; a failed host call is the command's error.
void drawCurveControl(CallContext& context, bool enabled, const CurveSource& first,
                      const CurveSource* second);

} // namespace me
