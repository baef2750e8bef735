/*
 * Checks the arithmetic that turns an effect's settings into a zoom factor and a margin around the
 * frame. The first tests call zoomValues, zoomFactor and frameMargin directly with chosen numbers,
 * including floats that are not finite. The last one sends a default effect through readFrame,
 * which brings timing, curve, zoom and margins together.
 */
#include "effects/module/frame_values.h"
#include "effects/module/module_constants.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace me::module {
namespace {

ZoomValues toTarget(float start, float target) {
    return zoomValues({true, start, target, 0.0f, 3.0f});
}

TEST(ZoomValues, AStartEqualToItsTargetNeverZoomsAndChangesAreSymmetric) {
    const ZoomValues same = toTarget(150.0f, 150.0f);
    // The comparison is exact, and 7 lies past the end of the curve: equal amounts must give 1
    // without rounding, wherever the curve is.
    for (const float f : {0.0f, 0.3f, 1.0f, 7.0f})
        EXPECT_EQ(zoomFactor(same, f), 1.0f) << f;
    EXPECT_FLOAT_EQ(zoomFactor(toTarget(100.0f, 200.0f), 1.0f), 2.0f);
    EXPECT_FLOAT_EQ(zoomFactor(toTarget(100.0f, 50.0f), 1.0f), 0.5f);
    // Growing and shrinking by the same ratio: H = (A / u) to the power F.
    EXPECT_FLOAT_EQ(zoomFactor(toTarget(100.0f, 400.0f), 0.5f), 2.0f);
    // Halfway along, 400 to 100 gives (100 / 400) to the power 0.5 = 0.5, the inverse of the 2
    // above.
    EXPECT_FLOAT_EQ(zoomFactor(toTarget(400.0f, 100.0f), 0.5f), 0.5f);
}

TEST(ZoomValues, ASpeedUsesTheLengthAsLevelAndAmountsHaveAFloor) {
    const ZoomValues still = zoomValues({false, 100.0f, 0.0f, 0.0f, 3.0f});
    EXPECT_EQ(zoomFactor(still, 0.8f), 1.0f);
    const ZoomValues speed = zoomValues({false, 0.0f, 0.0f, 100.0f, 2.0f});
    // A start of 0 is raised to the least amount, which keeps the ratio from dividing by zero.
    EXPECT_EQ(speed.u, kMinZoomAmount);
    EXPECT_EQ(speed.l, 2.0f);
    EXPECT_FLOAT_EQ(zoomFactor(speed, 0.5f), 2.0f);
}

TEST(FrameMargin, GrowsWithEaseAndBlurAndStaysBoundedForHostFloats) {
    EXPECT_EQ(frameMargin(0.0f, 0.0f), kMarginPixels);
    // The product is cut to a whole number before the fixed pixels are added.
    EXPECT_EQ(frameMargin(50.0f, 0.5f), std::int32_t(0.5f * kMarginFactor * 2.0f) + kMarginPixels);
    // NaN and negative amounts fall back to the least margin.
    EXPECT_EQ(frameMargin(std::numeric_limits<float>::quiet_NaN(), 0.0f), kMarginPixels);
    EXPECT_EQ(frameMargin(-10.0f, 0.0f), kMarginPixels);
    // The cap applies to the growing part alone, so the largest result is the cap plus the fixed
    // pixels.
    EXPECT_EQ(frameMargin(std::numeric_limits<float>::infinity(), 1.0f),
              kMaxMargin + kMarginPixels);
}

} // namespace
} // namespace me::module

#include "effects/module_effect.h"
#include "effects/render/render_context.h"
#include "host/call_context.h"

namespace me {
namespace {

TEST(ModuleFrame, TheDefaultsLeaveTheFrameUnzoomedWithTheLeastMargin) {
    ModuleEffect effect;
    effect.defineParameters();
    RenderContext render;
    render.timing.firstTime = 2.0;
    render.timing.thirdTime = 4.0;
    render.timing.timeScale = 1.0;
    const ModuleFrame frame = effect.readFrame(CallContext::internal(), render);
    ASSERT_TRUE(frame.curve);
    // Time 2 in a length of 4 gives 0.5, and the default ease returns it nearly unchanged.
    EXPECT_EQ(frame.timing[5], 0.5f);
    EXPECT_NEAR(frame.curveValue, 0.5f, 1e-4f); // the ease set without easing
    EXPECT_EQ(frame.zoomFactor, 1.0f);
    EXPECT_EQ(frame.rendererMargin, module::kMarginPixels);
    EXPECT_EQ(frame.chainMargin, 1);
    EXPECT_EQ(frame.blur, 0.0f);
    EXPECT_EQ(frame.sampling, 3);
}

} // namespace
} // namespace me
