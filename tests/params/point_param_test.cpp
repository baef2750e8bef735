/*
 * Exercises how a point parameter converts between fractions of the layer and the host's 16.16
 * fields, in command calls and in callbacks. The fixture puts a 100 x 50 layer into the host
 * record; the tests then either write through a context and look at the fields, or plant raw
 * fields and read the point back. Command reads follow the fields as they change, while callback
 * reads answer from the parameter cache, which is loaded first. Errors stay pending outside the
 * context, so tests that provoke one clear it.
 */
#include "effects/effect_instance.h"
#include "param_fixture.h"
#include "params/point_param.h"
#include "params/seeded_uniform.h"

#include <cmath>
#include <functional>

namespace me::test {
namespace {

using namespace abi::param;

// The two points differ in their wiring: point has no instance and no mode flags, while restricted
// is tied to instance, through which its clamping is triggered.
class PointParamTest : public ParamTest {
protected:
    PointParamTest() {
        point.init(nullptr, &root, ParamKey(1, "Centre", 0), "Centre", {0.5f, 0.5f}, 0, 0);
        restricted.init(&instance, &root, ParamKey(2, "Target", 0), "Target", {0.2f, 0.3f},
                        PointParam::kRestrict, 0);
        setUpParams();
        // The expected numbers rest on this size: one host unit is 0.01 of the layer in x but 0.02
        // in y.
        setLayer(100, 50);
    }
    void setLayer(std::int32_t width, std::int32_t height) {
        host.inputRecord().set<std::int32_t>(abi::input::kLayerWidth, width);
        host.inputRecord().set<std::int32_t>(abi::input::kLayerHeight, height);
    }
    void setDownsample(std::int32_t num, std::uint32_t den) {
        for (std::size_t offset : {abi::input::kDownsampleNumX, abi::input::kDownsampleNumY})
            host.inputRecord().set<std::int32_t>(offset, num);
        for (std::size_t offset : {abi::input::kDownsampleDenX, abi::input::kDownsampleDenY})
            host.inputRecord().set<std::uint32_t>(offset, den);
    }
    // Plants raw 16.16 values without going through setPoint, so a read can be tested apart from
    // the write conversion. The x axis lives in kValue, y in kPointY.
    void setHostPoint(const ParamDef& param, std::int32_t x, std::int32_t y) {
        setField<std::int32_t>(param, kValue, x);
        setField<std::int32_t>(param, kPointY, y);
    }

    // Declared ahead of the points so that it is constructed before them and destroyed after them;
    // restricted is initialised with its address.
    EffectInstance instance{abi::memoryOrderCode("TEST")};
    PointParam point;
    PointParam restricted;
};

TEST_F(PointParamTest, WritesRoundHalfAwayFromZeroInHostUnits) {
    inCall(abi::command::kParamChanged, [&](CallContext& context) {
        point.setPoint(context, {-0.25f, 0.5f});
    });
    EXPECT_EQ(field<std::int32_t>(point, kValue), -25 * 65536);
    EXPECT_EQ(field<std::int32_t>(point, kPointY), 25 * 65536);

    // -0.1234567 of 100 units is -12.34567 * 65536 = -809086.1: truncated after -0.5.
    inCall(abi::command::kParamChanged, [&](CallContext& context) {
        point.setPoint(context, {-0.1234567f, 1e9f});
    });
    EXPECT_EQ(field<std::int32_t>(point, kValue),
              std::int32_t(std::trunc(100.0 * double(-0.1234567f) * 65536 - 0.5)));
    // Far outside the layer the fixed value saturates instead of overflowing.
    EXPECT_EQ(field<std::int32_t>(point, kPointY), std::numeric_limits<std::int32_t>::max());
}

// Writing and reading must apply opposite scalings, so the fraction survives whatever the ratio
// and downsampling do to the stored units. The comparison needs a tolerance because the stored
// value is rounded to 1/65536 of a unit.
TEST_F(PointParamTest, AWrittenPointReadsBackWhateverThePixelRatioAndDownsampling) {
    host.inputRecord().set<std::int32_t>(abi::input::kPixelRatioNum, 2);
    for (auto [num, den] : {std::pair{1, 1u}, {1, 2u}, {1, 4u}, {3, 4u}}) {
        setDownsample(num, den);
        inCall(abi::command::kParamChanged, [&](CallContext& context) {
            point.setPoint(context, {0.3f, 0.7f});
        });
        auto context = call(abi::command::kRender);
        const PointF read = point.pointValue(*context);
        EXPECT_NEAR(read.x, 0.3f, 1e-4) << num << "/" << den;
        EXPECT_NEAR(read.y, 0.7f, 1e-4) << num << "/" << den;
    }
}

TEST_F(PointParamTest, ReadsDivideByTheLayerAndApplyTheMode) {
    setHostPoint(point, 25 * 65536, 12 * 65536 + 32768); // (25, 12.5) of 100 x 50
    auto context = call(abi::command::kUpdateParamUi);
    EXPECT_EQ(point.pointValue(*context), (PointF{0.25f, 0.25f}));
    // Both modes change y alone: from 12.5 / 50 = 0.25, flipping gives 1 - 0.25 = 0.75 and
    // negating gives -0.25.
    EXPECT_EQ(point.pointValue(*context, nullptr, PointParam::kFlipY), (PointF{0.25f, 0.75f}));
    EXPECT_EQ(point.pointValue(*context, nullptr, PointParam::kNegateY), (PointF{0.25f, -0.25f}));
    // Unrestricted points are not clamped; a layer of no size answers the default.
    setHostPoint(point, 150 * 65536, -5 * 65536);
    EXPECT_EQ(point.pointValue(*context), (PointF{1.5f, -0.1f}));
    // A zero width alone is enough to make both axes fall back to the default. The context is the
    // one made earlier, so the layer size is looked up at each read.
    setLayer(0, 50);
    EXPECT_EQ(point.pointValue(*context), (PointF{0.5f, 0.5f}));
}

TEST_F(PointParamTest, ARestrictedPointDraggedOutsideIsWrittenBackClamped) {
    setHostPoint(restricted, 120 * 65536, -5 * 65536); // (1.2, -0.1)
    inCall(abi::command::kParamChanged,
           [&](CallContext& context) { instance.paramChanged(context, restricted.key()); });
    // Both axes are corrected, x from 120 to 100 units and y from -5 to 0, yet the host sees a
    // single write.
    ASSERT_EQ(host.writes().size(), 1u);
    EXPECT_EQ(field<std::int32_t>(restricted, kValue), 100 * 65536);
    EXPECT_EQ(field<std::int32_t>(restricted, kPointY), 0);

    // Inside the bounds, or another key: nothing is written.
    inCall(abi::command::kParamChanged,
           [&](CallContext& context) { instance.paramChanged(context, restricted.key()); });
    setHostPoint(restricted, 120 * 65536, 0);
    inCall(abi::command::kParamChanged,
           [&](CallContext& context) { instance.paramChanged(context, point.key()); });
    // The count is still 1: the first repeat found the point exactly on the bounds, which counts
    // as inside, and the second carried the key of the other point although restricted was outside
    // again.
    EXPECT_EQ(host.writes().size(), 1u);
}

TEST_F(PointParamTest, TheCorrectionRunsBeforeTheEffectsOwnObservers) {
    // An observer of priority 1 runs after the point's own correction (priority 0) and so sees
    // the point already brought back into the layer.
    struct Probe final : ParamChangedObserver {
        void paramChanged(CallContext& context, const ParamKey&) override {
            seen = point->pointValue(context);
        }
        const PointParam* point = nullptr;
        PointF seen;
    } probe;
    probe.point = &restricted;
    instance.paramChangedObservers.connect(probe, 1);
    setHostPoint(restricted, 120 * 65536, 10 * 65536);
    inCall(abi::command::kParamChanged,
           [&](CallContext& context) { instance.paramChanged(context, restricted.key()); });
    EXPECT_EQ(probe.seen, (PointF{1.0f, 0.2f}));
    EXPECT_EQ(field<std::int32_t>(restricted, kValue), 100 * 65536);
}

TEST_F(PointParamTest, CallbackReadsAnswerTheCachedPairOutsideLayerSpace) {
    setHostPoint(point, 25 * 65536, 10 * 65536); // the host gives fractions of the layer
    auto context = callback();
    context->paramCache().ensureLoaded(*context);
    EXPECT_EQ(point.pointValue(*context), (PointF{0.25f, 0.2f}));
    // The point is not in layer space, so passing rectangles must not alter the answer, even with
    // a frame twice the size of the layer.
    PointSpace space;
    space.frameRect = {0, 0, 200, 100};
    space.layerRect = {0, 0, 100, 50};
    EXPECT_EQ(point.pointValue(*context, &space), (PointF{0.25f, 0.2f}));
}

TEST_F(PointParamTest, LayerSpaceReadsUseTheRenderRectangles) {
    point.setLayerSpace(true);
    PointSpace space;
    // Only the size of the reference enters the command read: 50 / 200 = 0.25 and 30 / 100 = 0.3,
    // with its position of 10, 20 left out.
    space.reference = {10, 20, 200, 100};
    space.layerRect = {4, 8, 100, 50};
    space.secondOriginX = 6;
    host.inputRecord().set<std::int32_t>(abi::input::kOriginX, 16);
    host.inputRecord().set<std::int32_t>(abi::input::kOriginY, 8);
    setHostPoint(point, 40 * 65536, 30 * 65536);
    {
        auto context = call(abi::command::kRender);
        // x' = 16 - max(4, 6) + 40 = 50, y' = 8 - max(8, 0) + 30 = 30.
        EXPECT_EQ(point.pointValue(*context, &space), (PointF{0.25f, 0.3f}));
        space.reference.width = 0;
        EXPECT_EQ(point.pointValue(*context, &space), (PointF{0.5f, 0.5f}));
        EXPECT_EQ(pendingErrorCode(), 71016u);
    }
    clearPendingError();
    // The reference width is still 0 here. The callback read succeeds all the same because it
    // divides by the size of frameRect.
    space.frameRect = {10, 5, 200, 100};
    auto context = callback();
    context->paramCache().ensureLoaded(*context);
    // Cached (0.4, 0.6): x = (100 * 0.4 + 4 - 10) / 200, y = (8 + 50 * 0.6 - 5) / 100.
    const PointF read = point.pointValue(*context, &space);
    EXPECT_FLOAT_EQ(read.x, 34.0f / 200);
    EXPECT_FLOAT_EQ(read.y, 33.0f / 100);
}

TEST_F(PointParamTest, AZeroSizedReferenceReportsTheLineOfItsRead) {
    point.setLayerSpace(true);
    // Neither reference nor frameRect is given a size, so both kinds of read meet an empty
    // divisor: the command read in reference, the callback read in frameRect.
    PointSpace space;
    space.layerRect = {0, 0, 100, 50};
    struct Case {
        const char* read;
        std::function<std::unique_ptr<CallContext>()> call;
        std::uint32_t line;
    } cases[] = {
        {"command entry", [&] { return call(abi::command::kRender); }, 479},
        {"callback", [&] { return callback(); }, 577},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        clearPendingError();
        auto context = c.call();
        context->paramCache().ensureLoaded(*context);
        point.pointValue(*context, &space);
        // Both reads raise the same code, so it is the line in the top error entry that tells them
        // apart.
        EXPECT_EQ(pendingErrorCode(), 71016u);
        EXPECT_EQ(currentErrorContext().top().module, module::kHostServices);
        EXPECT_EQ(currentErrorContext().top().line, c.line);
    }
    clearPendingError();
}

TEST_F(PointParamTest, SeededValuesDrawEachAxisWithItsOwnSalt) {
    auto context = call(abi::command::kParamChanged);
    // An empty ParamValue asks for a draw. With seed 9 and index 1 the engines start at 9 + 100 +
    // 0 = 109 for x and 110 for y.
    point.applySeededValue(*context, 9, ParamValue());
    const PointF drawn = point.pointValue(*context);
    EXPECT_NEAR(drawn.x, seededUniform(0.0f, 1.0f, 9, 1, 0, 0.0f), 1e-4);
    EXPECT_NEAR(drawn.y, seededUniform(0.0f, 1.0f, 9, 1, 1, 0.0f), 1e-4);
    // A value that is supplied replaces the draw. It can be compared exactly, since 75 and 12.5
    // units fit 16.16 without rounding.
    point.applySeededValue(*context, 9, ParamValue::point(0.75f, 0.25f));
    EXPECT_EQ(point.pointValue(*context), (PointF{0.75f, 0.25f}));
    point.applyResetValue(*context);
    EXPECT_EQ(point.pointValue(*context), (PointF{0.5f, 0.5f}));
}

} // namespace
} // namespace me::test
