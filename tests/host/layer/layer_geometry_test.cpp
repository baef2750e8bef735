/*
 * Checks how a layer's size and position are worked out. A test programs the test host, builds a
 * command or callback context over it and lets LayerGeometry fill its fields from that context.
 * Commands take the size from the host's source rectangle or, without one, from the parameters;
 * callbacks take it from the reference facts. Rectangles are given as x, y, width and height. The
 * last test covers the plain rectangle helpers, which need no host.
 */
#include "call_contexts.h"
#include "error_capture.h"
#include "host/call_context.h"
#include "host/layer/layer_geometry.h"
#include "host_standin.h"

#include <gtest/gtest.h>
#include <limits>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;
using test::pendingErrorCode;

struct FakeGeometryParams : LayerGeometryParams {
    std::optional<Values> values = Values{1920, 1080, 1};
    std::vector<std::tuple<float, std::int32_t, std::int32_t>> written;
    std::optional<Values> geometryValues(CallContext&) override { return values; }
    void writeGeometry(CallContext&, float ratio, std::int32_t w, std::int32_t h) override {
        written.emplace_back(ratio, w, h);
    }
};

// Errors are read through free functions and not through the fixture, so they are cleared on both
// sides of a test; a leftover one would show up in pendingErrorCode().
class LayerGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { clearPendingError(); }
    void TearDown() override { clearPendingError(); }

    Host host;
    FakeGeometryParams params;
    ByteRecord request{abi::render_request::kSize};

    std::unique_ptr<CallContext> command(std::uint32_t number = abi::command::kRender) {
        return test::commandContext(host, number);
    }
    std::unique_ptr<CallContext> callbackRender() {
        return test::callbackRenderContext(host, request);
    }
};

TEST_F(LayerGeometryTest, WithoutARectangleTheParametersGiveTheSize) {
    host.time.sourceRect.reset();
    // Halves round up here: 1919.5 becomes 1920 and 1080.5 becomes 1081.
    params.values = {1919.5, 1080.5, 1.0};
    auto context = command();
    LayerGeometry geometry;
    ASSERT_TRUE(geometry.prepare(*context, &params, false));
    EXPECT_TRUE(geometry.placed);
    EXPECT_EQ(geometry.layerWidth, 1920);
    EXPECT_EQ(geometry.layerHeight, 1081);
    EXPECT_EQ(geometry.layerRect, (HostRect{0, 0, 1920, 1081}));
    EXPECT_EQ(geometry.width, 1920); // the input record's layer, 1920 x 1080
    EXPECT_EQ(geometry.originY, 0);  // (1081 - 1080) / 2 truncates

    // A zero width is refused and reported. The size falls back to 1 x 1 and not to 0, so the size
    // alone does not show the failure.
    params.values = {0, 1080, 1.0};
    LayerGeometry fallback;
    EXPECT_FALSE(fallback.prepare(*context, &params, false));
    EXPECT_FALSE(fallback.placed);
    EXPECT_EQ(fallback.layerWidth, 1);
    EXPECT_EQ(fallback.layerHeight, 1);
    const ErrorRecord& error = currentErrorContext().top();
    EXPECT_EQ(error.code, 71020u);
    EXPECT_EQ(error.module, module::kHostServices);
    EXPECT_EQ(error.line, 343u);
}

TEST_F(LayerGeometryTest, OnlyARenderingCommandLeavesThePixelRatioOut) {
    host.time.sourceRect = TimeFacts::Rect{0, 0, 100, 50, 2, 1};
    for (std::uint32_t number : {abi::command::kRender, abi::command::kUpdateParamUi}) {
        auto context = command(number);
        LayerGeometry geometry;
        ASSERT_TRUE(geometry.query(*context, &params));
        // The rectangle is 100 wide with a ratio of 2 / 1. The render command keeps 100 and
        // carries the ratio beside it; the other command gets 100 * 2 = 200.
        EXPECT_EQ(geometry.layerWidth, number == abi::command::kRender ? 100 : 200);
        EXPECT_EQ(geometry.pixelRatio, 2.0f);
    }
    // The host's values reach the parameters only while the table may be written.
    auto change = command(abi::command::kParamChanged);
    LayerGeometry::refresh(*change, params);
    // One entry in all: the two queries above wrote nothing, and refresh passes on the unwidened
    // width of 100.
    ASSERT_EQ(params.written.size(), 1u);
    EXPECT_EQ(params.written[0], std::make_tuple(2.0f, 100, 50));
}

TEST_F(LayerGeometryTest, DownsampleFactorsThatAreNotFinitePrepareNothing) {
    LayerGeometry geometry;
    // A zero denominator, and a numerator that makes the factor zero or negative.
    for (const auto& [num, den] : {std::pair{1, 0u}, std::pair{0, 1u}, std::pair{-1, 1u}}) {
        host.inputRecord().set<std::int32_t>(abi::input::kDownsampleNumY, num);
        host.inputRecord().set<std::uint32_t>(abi::input::kDownsampleDenY, den);
        auto context = command();
        EXPECT_FALSE(geometry.prepare(*context, &params, false)) << num << "/" << den;
    }
    host.inputRecord().set<std::int32_t>(abi::input::kDownsampleNumY, 1);
    host.inputRecord().set<std::uint32_t>(abi::input::kDownsampleDenY, 1);
    host.inputRecord().set<std::uint32_t>(abi::input::kDownsampleDenX, 2);
    auto half = command();
    ASSERT_TRUE(geometry.prepare(*half, &params, false));
    EXPECT_EQ(geometry.layerRect, (HostRect{0, 0, 960, 1080}));

    const LayerReferenceFacts reference{{true, 1920, 1080, 1.0f}, {true, 1920, 1080, 0}};
    for (const float scale : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        host.renderRequest.scaleX = scale;
        auto callback = callbackRender();
        EXPECT_FALSE(geometry.prepare(*callback, nullptr, true, &reference)) << scale;
    }
    // A scale of 2 in the render request divides the layer, 1920 / 2 = 960, whereas a downsample
    // factor multiplies it.
    host.renderRequest.scaleX = 2;
    auto scaled = callbackRender();
    ASSERT_TRUE(geometry.prepare(*scaled, nullptr, true, &reference));
    EXPECT_EQ(geometry.layerRect, (HostRect{0, 0, 960, 1080}));
    // The refusals above leave no error pending, unlike the zero size in the first test, so the
    // return value alone tells of them.
    EXPECT_EQ(pendingErrorCode(), 0u);
}

TEST_F(LayerGeometryTest, CallbackGeometryCentresTheNode) {
    const LayerReferenceFacts reference{{true, 1000, 500, 2.0f}, {true, 800, 400, 0}};
    auto callback = callbackRender();
    LayerGeometry geometry;
    EXPECT_FALSE(geometry.prepare(*callback, nullptr, false, nullptr));
    ASSERT_TRUE(geometry.prepare(*callback, nullptr, false, &reference));
    EXPECT_EQ(geometry.layerWidth, 2000); // the ratio widens the layer
    // The frame keeps its 1000 x 500 and is centred in the widened layer: (2000 - 1000) / 2 = 500.
    // The 800 x 400 node is centred the same way, at (2000 - 800) / 2 = 600 and (500 - 400) / 2 =
    // 50.
    EXPECT_EQ(geometry.frameRect, (HostRect{500, 0, 1000, 500}));
    EXPECT_EQ(geometry.originX, 600);
    EXPECT_EQ(geometry.originY, 50);
    EXPECT_EQ(geometry.width, 800);
}

TEST_F(LayerGeometryTest, CpuBuffersAndHostFramesArePlaced) {
    auto context = command();
    LayerGeometry geometry;
    HostRect rect;
    geometry.cpuBufferRect(*context, 100, 50, true, rect);
    EXPECT_EQ(rect, (HostRect{0, 0, 100, 50})); // not placed
    geometry.placed = true;
    geometry.layerRect = {0, 0, 200, 101};
    geometry.cpuBufferRect(*context, 100, 50, true, rect);
    EXPECT_EQ(rect, (HostRect{50, 25, 100, 50}));
    geometry.originX = 10;
    host.inputRecord().set<std::int32_t>(abi::input::kOriginX, 4);
    // Without centring, the position is the geometry's origin less the input record's: 10 - 4 = 6.
    geometry.cpuBufferRect(*context, 100, 50, false, rect);
    EXPECT_EQ(rect, (HostRect{6, 0, 100, 50}));

    host.program<abi::slot::FrameBounds>([](void*, std::int32_t* ltrb) {
        ltrb[0] = 10, ltrb[1] = 20, ltrb[2] = 110, ltrb[3] = 70;
        return 0;
    });
    host.program<abi::slot::FrameOrigin>([](void*, std::int32_t* x, std::int32_t* y) {
        *x = 3, *y = 4;
        return 0;
    });
    geometry.bufferOriginX = 5;
    // The size comes from the bounds, 110 - 10 by 70 - 20, but their left and top do not enter the
    // position. That is the buffer origin less the frame origin: 5 - 3 = 2 and 0 - 4 = -4.
    ASSERT_TRUE(geometry.bufferScale(*context, nullptr, rect));
    EXPECT_EQ(rect, (HostRect{2, -4, 100, 50}));
    host.program<abi::slot::FrameOrigin>([](void*, std::int32_t*, std::int32_t*) { return -7; });
    EXPECT_FALSE(geometry.bufferScale(*context, nullptr, rect));
    EXPECT_EQ(currentErrorContext().top().line, 174u);
    EXPECT_EQ(currentErrorContext().top().module, module::kHostCalls);
}

TEST(HostRects, ClipGrowAndAdd) {
    HostRect r{-10, 5, 50, 50};
    HostPoint offset;
    // The right edge 40 and the bottom edge 55 are both cut to 30. The offset is how far the left
    // and top edges moved, here 10 and 0.
    clipRectOffset(r, {0, 0, 30, 30}, offset);
    EXPECT_EQ(r, (HostRect{0, 5, 30, 25}));
    EXPECT_EQ(offset, (HostPoint{10, 0}));
    HostRect outside{100, 100, 10, 10};
    clipRect(outside, {0, 0, 30, 30});
    EXPECT_EQ(outside, (HostRect{30, 30, 0, 0}));
    // x + width passes INT32_MAX, so the edge cannot be summed in 32 bits; it stops at INT32_MAX,
    // which leaves 5 columns.
    HostRect huge{INT32_MAX - 5, 0, INT32_MAX, 10};
    clipRect(huge, {0, 0, INT32_MAX, 10});
    EXPECT_EQ(huge, (HostRect{INT32_MAX - 5, 0, 5, 10}));
    HostRect grown{0, 0, 10, 10};
    // The result spans both rectangles: left -5 to right 10 is 15 wide, top 0 to bottom 25 is 25
    // high.
    growRect(grown, {-5, 5, 10, 20});
    EXPECT_EQ(grown, (HostRect{-5, 0, 15, 25}));
    EXPECT_EQ(addPoint({1, 2}, {INT32_MAX, -3}), (HostPoint{INT32_MAX, -1}));
    // Touching edges count as inside: 1 + 5 = 6 fits, 1 + 6 = 7 does not.
    EXPECT_TRUE(rectInside({1, 1, 5, 5}, {0, 0, 6, 6}));
    EXPECT_FALSE(rectInside({1, 1, 6, 5}, {0, 0, 6, 6}));
}

} // namespace
} // namespace me
