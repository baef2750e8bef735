/*
 * Drives drawCurveControl with custom UI events and checks the drawing calls that the host
 * recorded. The fixture's draw() packs an area and an event kind into a record, wraps it in a
 * CallContext and makes the call; opsOn() and strokes() then pick operations out of
 * host.drawing(). The recording belongs to the fixture's Host, so each test starts with a new one.
 * CurveScale and curvePenChoice are also called directly, without an event.
 */
#include "error_capture.h"
#include "host/call_context.h"
#include "host/layer/curve_control.h"
#include "host_standin.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;
using test::pendingErrorCode;

struct Curve : CurveSource {
    std::function<double(double)> f;
    std::uint32_t mode = 0;
    explicit Curve(std::function<double(double)> fn, std::uint32_t m = 0)
        : f(std::move(fn)), mode(m) {}
    double valueAt(double x) const override { return f(x); }
    std::uint32_t drawingMode() const override { return mode; }
};

class CurveControlTest : public ::testing::Test {
protected:
    // The pending error is reached through free functions, not through the fixture's Host, so a
    // new Host does not reset it; clearing on both sides keeps one test's error out of the next.
    void SetUp() override { clearPendingError(); }
    void TearDown() override { clearPendingError(); }

    Host host;
    Curve ramp{[](double x) { return x; }};

    // The area starts at (5, 5): width 10 and height 40 end it at (15, 45), and width -1 puts the
    // right edge at 4, before the left one. The context points into the local event record, so it
    // must not outlive this call.
    void draw(std::int32_t width, std::int32_t height, const CurveSource& first,
              const CurveSource* second = nullptr, std::uint32_t kind = 2, bool enabled = true) {
        ByteRecord event = host.drawEventRecord(5, 5, 5 + width, 5 + height, kind);
        CallContext context(abi::command::kCustomUiEvent, host.inputRecord().data(),
                            host.outputRecord().data(), nullptr, nullptr, event.data());
        drawCurveControl(context, enabled, first, second);
    }
    std::vector<DrawOp> opsOn(void* target) const {
        std::vector<DrawOp> ops;
        for (const DrawOp& op : host.drawing().ops)
            if (op.target == target)
                ops.push_back(op);
        return ops;
    }
    std::vector<DrawOp> strokes() const {
        std::vector<DrawOp> ops;
        for (const DrawOp& op : host.drawing().ops)
            if (op.kind == DrawOp::kStroke)
                ops.push_back(op);
        return ops;
    }
};

TEST_F(CurveControlTest, OnlyADrawEventAcquiresAnything) {
    draw(100, 50, ramp, nullptr, 1);
    EXPECT_TRUE(host.lastCallOutside().services.empty());
    EXPECT_TRUE(host.drawing().ops.empty());
    draw(-1, 50, ramp); // a negative area draws nothing either
    EXPECT_TRUE(host.drawing().ops.empty());
}

TEST_F(CurveControlTest, DrawsBackgroundReferenceLinesAndBothCurvesInOrder) {
    const Curve second{[](double) { return 0.5; }};
    draw(10, 40, ramp, &second);
    const auto acquired = host.lastCallOutside().acquiredIds();
    ASSERT_GE(acquired.size(), 5u);
    // Only the first five acquisitions have a fixed order; later ones are free. The size check
    // above keeps begin() + 5 inside the vector.
    EXPECT_EQ(std::vector<std::uint32_t>(acquired.begin(), acquired.begin() + 5),
              (std::vector<std::uint32_t>{14, 15, 16, 17, 13}));
    EXPECT_EQ(pendingErrorCode(), 0u);

    const auto& ops = host.drawing().ops;
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0].kind, DrawOp::kFill);
    // The fill starts at (0, 0) although the event's area starts at (5, 5): drawing coordinates
    // are relative to the control.
    EXPECT_EQ(ops[0].rect, (std::array<float, 4>{0, 0, 10, 40}));
    const auto stroked = strokes();
    ASSERT_EQ(stroked.size(), 3u);
    // The reference lines, then the second curve, then the first on top.
    const auto reference = opsOn(stroked[0].path);
    ASSERT_EQ(reference.size(), 4u);
    EXPECT_EQ(reference[1].rect[0], 10.0f);
    const auto last = opsOn(stroked[2].path);
    ASSERT_EQ(last.size(), 11u); // width + 1 points
    EXPECT_EQ(last[0].kind, DrawOp::kMove);
    EXPECT_EQ(last[10].kind, DrawOp::kLine);
    EXPECT_EQ(last[10].rect[0], 10.0f);
    // A smaller y is higher up, and ramp returns its argument, so its rightmost point must have
    // the smaller y.
    EXPECT_LT(last[10].rect[1], last[0].rect[1]); // a rising curve goes up
    // Mode 0: the first curve takes the secondary-text pen, the second the accent pen.
    EXPECT_NE(stroked[1].pen, stroked[2].pen);
    EXPECT_EQ(host.drawing().created(DrawingRecorder::kPath), 3u);
    EXPECT_EQ(host.drawing().outstandingPensAndPaths(), 0u);
    EXPECT_EQ(host.drawing().badReleases(), 0u);
}

TEST_F(CurveControlTest, AZeroWidthSamplesOnePoint) {
    draw(0, 40, ramp);
    const auto stroked = strokes();
    ASSERT_EQ(stroked.size(), 2u); // no second curve: path 3 is made but not stroked
    const auto curve = opsOn(stroked[1].path);
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(curve[0].kind, DrawOp::kMove);
    EXPECT_EQ(host.drawing().created(DrawingRecorder::kPath), 3u);
    EXPECT_EQ(host.drawing().outstandingPensAndPaths(), 0u);
}

TEST_F(CurveControlTest, ACurveInsideTheUnitRangeDoesNotMoveTheScale) {
    const Curve flat{[](double) { return 0.3; }};
    const Curve over{[](double x) { return 2 * x; }};
    EXPECT_EQ(CurveScale(ramp, 10, 100).level1Y, CurveScale(flat, 10, 100).level1Y);
    EXPECT_EQ(CurveScale(ramp, 10, 100).range, CurveScale(flat, 10, 100).range);
    EXPECT_GT(CurveScale(over, 10, 100).range, CurveScale(ramp, 10, 100).range);
    // NaN compares unequal even to itself, so the equality below fails if a NaN sample gets into
    // the range.
    const Curve broken{[](double) { return std::nan(""); }};
    EXPECT_EQ(CurveScale(broken, 0, 100).range, CurveScale(ramp, 0, 100).range);
}

TEST_F(CurveControlTest, PenChoiceByMode) {
    // Mode 0 follows the flag, while mode 1 answers true against a false flag and mode 2 false
    // against a true one.
    EXPECT_TRUE(curvePenChoice(0, true));
    EXPECT_FALSE(curvePenChoice(0, false));
    EXPECT_TRUE(curvePenChoice(1, false));
    EXPECT_FALSE(curvePenChoice(2, true));
}

TEST_F(CurveControlTest, AFailedCallStopsTheDrawingAndStillReleases) {
    host.program<abi::slot::DrawMoveTo>([](void*, float, float) { return -3; });
    draw(10, 40, ramp);
    const ErrorRecord& error = currentErrorContext().top();
    // The host's negative result is kept in its unsigned 32-bit form: -3 becomes 4294967293.
    EXPECT_EQ(error.code, std::uint32_t(-3));
    EXPECT_EQ(error.module, module::kHostDrawing);
    // The line number is part of the recorded error and compared as a fixed value, so edits to the
    // drawing code must keep it.
    EXPECT_EQ(error.line, 243u);
    EXPECT_TRUE(strokes().empty());
    EXPECT_EQ(host.drawing().outstandingPensAndPaths(), 0u);
}

TEST_F(CurveControlTest, AMissingServiceDrawsNothingSilently) {
    // The refusal has to be in place before draw(), which acquires services during the call. A
    // missing service counts as nothing to draw, not as an error.
    host.refuse(abi::service::kDrawFill.id);
    draw(10, 40, ramp);
    EXPECT_TRUE(host.drawing().ops.empty());
    EXPECT_EQ(host.drawing().created(DrawingRecorder::kPath), 0u);
    EXPECT_EQ(pendingErrorCode(), 0u);
}

TEST_F(CurveControlTest, ADisabledControlDimsItsPens) {
    const auto pensOf = [&](bool enabled) {
        // Without this the second list would also hold the pens of the first call, and the
        // comparison by index would break.
        host.drawing().pens.clear();
        draw(10, 40, ramp, nullptr, 2, enabled);
        std::vector<std::array<float, 5>> pens; // in creation order: handles grow
        for (const auto& [pen, values] : host.drawing().pens)
            pens.push_back(values);
        return pens;
    };
    const auto bright = pensOf(true);
    const auto dim = pensOf(false);
    ASSERT_EQ(bright.size(), 3u);
    ASSERT_EQ(dim.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // Components 0 to 2 are halved in a disabled control, so 0.8 becomes 0.4.
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(dim[i][c], bright[i][c] * 0.5f);
        EXPECT_EQ(dim[i][3], bright[i][3]); // alpha stays
    }
    EXPECT_EQ(bright[0][4], 1.0f);
}

} // namespace
} // namespace me
