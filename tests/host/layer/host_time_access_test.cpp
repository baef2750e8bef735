/*
 * Checks how positions and ticks become timecodes and how HostTimeAccess works out the frame and
 * field ranges of a render, then the source rectangle and layer size queries. A range test builds
 * a graph or shared facts, makes a context, lets HostNodeAccess search and passes the result to
 * HostTimeAccess, so a failed search has to be ruled out first. Host facts are read when a call is
 * made: a value changed between the search and the query reaches only the query.
 */
#include "call_contexts.h"
#include "error_capture.h"
#include "host/call_context.h"
#include "host/layer/host_node_access.h"
#include "host/layer/host_node_texts.h"
#include "host/layer/host_time_access.h"
#include "host_standin.h"

#include <cmath>
#include <gtest/gtest.h>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;
using test::pendingErrorCode;

TEST(Timecode, SplitsPositionsAtTheRate) {
    struct Case {
        double position, rate;
        // The fields run from small to large: frames, seconds, minutes, hours. Position 750 at
        // rate 25 is 30 whole seconds, hence {0, 30, 0, 0}, and -50 keeps its sign as -2 seconds.
        Timecode expected;
    };
    const Case cases[] = {
        {750, 25, {0, 30, 0, 0}},
        {25.0 * 3600 * 25, 25, {0, 0, 0, 1}}, // 25 hours wrap to hour 1
        {1800, 29.97, {0, 0, 1, 0}},          // 29.97 per second counts at 30
        {29, 29.97, {29, 0, 0, 0}},
        {24.9999999, 25, {0, 1, 0, 0}}, // a frame part that reaches the rate carries
        {-50, 25, {0, -2, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto tc = timecodeOf(c.position, c.rate);
        ASSERT_TRUE(tc) << c.position;
        EXPECT_EQ(*tc, c.expected) << c.position << " at " << c.rate;
    }
    // A rate is rounded to a whole count of frames, as 29.97 is to 30, so 0.49 would leave zero
    // frames per second and is refused like 0.
    for (double rate : {0.0, 0.49, -25.0, double(NAN), double(INFINITY)})
        EXPECT_FALSE(timecodeOf(100, rate)) << rate;
    // NaN and a finite value far beyond any integer type give no timecode instead of an undefined
    // conversion.
    EXPECT_FALSE(timecodeOf(NAN, 25));
    EXPECT_FALSE(timecodeOf(1e300, 25));

    const auto f = timecodeOfF(750 + 12, 25);
    ASSERT_TRUE(f);
    EXPECT_FLOAT_EQ(f->frames, 12.0f);
    // Unlike the whole-number form, the seconds here keep their fraction: 762 / 25 = 30.48,
    // although the 12 frames are also given separately.
    EXPECT_NEAR(f->seconds, 30.48f, 1e-4);
    EXPECT_FALSE(ticksToFrames(100, 0));
    EXPECT_EQ(*ticksToFrames(150, 100), 2.0); // halves away from zero
    EXPECT_EQ(*ticksToFrames(-150, 100), -2.0);
}

class TimeAccessTest : public ::testing::Test {
protected:
    void SetUp() override { clearPendingError(); }
    void TearDown() override { clearPendingError(); }

    const node_text::Texts& texts = node_text::texts();
    Host host;
    ByteRecord request{abi::render_request::kSize};

    std::uint32_t node(const std::string& kind,
                       std::map<std::string, std::string> properties = {}) {
        GraphNode n;
        n.kind = kind;
        n.properties = std::move(properties);
        return host.graph.add(std::move(n));
    }
    std::unique_ptr<CallContext> commandRender() {
        return test::commandContext(host, abi::command::kRender);
    }
    std::unique_ptr<CallContext> callbackRender() {
        return test::callbackRenderContext(host, request);
    }
    // effect <- second node <- root at time 0, the second node holding the range properties.
    std::uint32_t plainGraph() {
        const std::uint32_t root = node("Other");
        const std::uint32_t second = node(
            "Other", {{texts.inPointKey, "0"}, {texts.outPointKey, "0"}, {texts.positionKey, "0"}});
        host.graph.link(root, second);
        host.graph.link(second, node(texts.kinds[1], {{texts.trackItemIndexKey, "1"}}));
        host.graph.atTime[0] = root;
        return second;
    }
};

TEST_F(TimeAccessTest, ACommandRenderFromHostRecordsLabelsBothRanges) {
    plainGraph();
    host.inputRecord().set<std::int32_t>(abi::input::kTime, 50);
    host.inputRecord().set<std::int32_t>(abi::input::kDuration, 0);
    auto context = commandRender();
    HostNodeAccess nodes(*context, false, HostNodeAccess::kCommandRender);
    ASSERT_TRUE(nodes.valid());
    // Set after the node search on purpose of order: the search uses the offset too, and only the
    // query below is meant to see 3.
    host.time.timeOffset = 3;
    HostTimeAccess time(true);
    HostTimeRange range;
    ASSERT_TRUE(time.queryRange(*context, nodes, 0, false, range, nullptr));
    EXPECT_EQ(range.timeScale, 25.0);
    EXPECT_EQ(range.first, 50.0);
    EXPECT_EQ(range.second, 53.0);
    // A third time of 0 becomes 1.0 in both ranges.
    EXPECT_EQ(range.third, 1.0);
    EXPECT_EQ(time.fieldRange().third, 1.0);
    EXPECT_EQ(time.fieldRange().timeScale, 50.0);
    // Fields run at 50 per second, so frame 50 is field 100, but the offset is added undoubled: 2
    // * 50 + 3 = 103, not 2 * 53 = 106.
    EXPECT_EQ(time.fieldRange().second, 103.0);
    // The label shows the second time: 53 frames at 25 per second are 2 seconds and 3 frames. The
    // hour has one digit, the other parts two.
    EXPECT_EQ(range.label,
              "0" + texts.separator + "00" + texts.separator + "02" + texts.separator + "03");
}

TEST_F(TimeAccessTest, AFailingOffsetStillFillsTheRangeAndFails) {
    plainGraph();
    host.inputRecord().set<std::int32_t>(abi::input::kTime, 50);
    auto context = commandRender();
    HostNodeAccess nodes(*context, false, HostNodeAccess::kCommandRender);
    ASSERT_TRUE(nodes.valid());
    // Replaced only after the node search, so the failure falls in the query alone.
    host.program<abi::slot::LayerTimeOffset>([](void*, std::int32_t*) { return -5; });
    HostTimeAccess time(true);
    EXPECT_FALSE(time.query(*context, nodes, 0, nullptr));
    // The range is filled as if the offset were 0, so a caller has to go by the result of query()
    // and not by the values.
    EXPECT_EQ(time.frameRange().first, 50.0);
    EXPECT_EQ(time.frameRange().second, 50.0);
    EXPECT_EQ(currentErrorContext().top().line, 289u);
    EXPECT_EQ(currentErrorContext().top().module, module::kHostCalls);
}

TEST_F(TimeAccessTest, ANodeBelowATrackGroupGivesTheFixedRange) {
    // track (kind 3) <- group (kind 9 below it) <- effect; media below the track.
    const std::uint32_t track = node(texts.kinds[2]);
    const std::uint32_t group = node(texts.kinds[5]);
    const std::uint32_t media = node(texts.kinds[4]);
    host.graph.link(track, media);
    host.graph.link(track, group);
    host.graph.link(group, node(texts.kinds[1], {{texts.trackItemIndexKey, "1"}}));
    host.graph.atTime[0] = track;
    {
        auto context = commandRender();
        HostNodeAccess nodes(*context, false, HostNodeAccess::kCommandRender);
        ASSERT_TRUE(nodes.valid());
        // Here the media node hangs below the track, beside the group, and not below the node
        // above the effect; search kind 1 marks this layout.
        EXPECT_EQ(nodes.searchKind(), 1);
        EXPECT_EQ(nodes.thirdNode().id, media);
        HostTimeAccess time(false);
        ASSERT_TRUE(time.query(*context, nodes, 0, nullptr));
        EXPECT_EQ(time.frameRange().first, 0.0);
        EXPECT_EQ(time.frameRange().second, 0.0);
        EXPECT_EQ(time.frameRange().third, 100.0);
        EXPECT_EQ(time.frameRange().flag, 0);
    }
    EXPECT_EQ(host.graph.outstandingIds(), 0u);
    EXPECT_EQ(host.graph.outstandingTexts(), 0u);
}

TEST_F(TimeAccessTest, ACallbackReusesTheSharedTimeWithoutAskingTheHost) {
    HostSharedFacts shared;
    // The last value is 250 frames in ticks, which comes back below as a third time of 250. No
    // graph is built: the valid shared node alone makes the node access valid.
    shared.time = {HostTimeInfo::kQueried, 0, 0, 0, 250 * 10160640000LL};
    shared.node.valid = true;
    host.renderRequest.time = 40 * host.renderRequest.frameDuration;
    auto context = callbackRender();
    HostNodeAccess nodes(*context, false, HostNodeAccess::kCallbackRender, &shared);
    ASSERT_TRUE(nodes.valid());
    // Building the node access may call the host, so the record is emptied here to count the
    // query's calls only.
    host.clearCalls();
    HostTimeAccess time(false);
    ASSERT_TRUE(time.query(*context, nodes, 2, &shared.time));
    const CallRecord& calls = host.lastCallOutside();
    EXPECT_EQ(calls.slotCalls(abi::slot::NodePosition::table, abi::slot::NodePosition::index), 0u);
    EXPECT_EQ(calls.slotCalls(abi::slot::NodeProperty::table, abi::slot::NodeProperty::index), 0u);
    EXPECT_EQ(time.frameRange().second, 40.0);
    EXPECT_EQ(time.frameRange().first, 40.0);
    EXPECT_EQ(time.frameRange().third, 250.0);
}

TEST_F(TimeAccessTest, RatesThatGiveNoFrameFailTheQuery) {
    // A zero time step or scale, and a zero frame duration of a callback.
    for (std::size_t field : {abi::input::kTimeStep, abi::input::kTimeScale}) {
        clearPendingError();
        // Both fields are restored in each round, so exactly one of them is zero when the rate is
        // worked out.
        host.inputRecord().set<std::int32_t>(abi::input::kTimeStep, 1);
        host.inputRecord().set<std::uint32_t>(abi::input::kTimeScale, 25);
        host.inputRecord().set<std::int32_t>(field, 0);
        auto context = commandRender();
        double rate = 0, duration = 0;
        std::int64_t ticks = 0;
        EXPECT_FALSE(HostTimeAccess::tickRate(host.table(abi::service::kTimeBase.id), *context,
                                              rate, duration, ticks));
        EXPECT_EQ(pendingErrorCode(), 71021u);
    }
    // The loop leaves 71021 pending, the very code expected below, so without this the last check
    // would prove nothing.
    clearPendingError();
    host.renderRequest.frameDuration = 0;
    auto context = callbackRender();
    HostNodeAccess nodes(*context, false, HostNodeAccess::kCallbackRender);
    EXPECT_FALSE(nodes.valid());
    EXPECT_EQ(pendingErrorCode(), 71021u);
}

TEST_F(TimeAccessTest, SourceRectangleStates) {
    auto context = commandRender();
    SourceRect rect;
    host.time.sourceRect = TimeFacts::Rect{10, 20, 1930, 1100, 4, 3};
    // The result has three states: 2 for a usable rectangle, 1 when the host has none, which is no
    // error, and 0 for a refusal with an error. The size is the difference of the edges: 1930 - 10
    // = 1920 and 1100 - 20 = 1080.
    EXPECT_EQ(querySourceRect(*context, rect), 2);
    EXPECT_TRUE(rect.valid);
    EXPECT_EQ(rect.width, 1920);
    EXPECT_EQ(rect.height, 1080);
    EXPECT_FLOAT_EQ(rect.ratio, 4.0f / 3.0f);

    host.time.sourceRect.reset(); // the host answers 0x80000005
    rect = {};
    EXPECT_EQ(querySourceRect(*context, rect), 1);
    EXPECT_FALSE(rect.valid);
    EXPECT_EQ(pendingErrorCode(), 0u);

    // Rectangles without a usable size or ratio are refused.
    for (const TimeFacts::Rect& bad :
         {TimeFacts::Rect{0, 0, 100, 100, 1, 0}, TimeFacts::Rect{100, 0, 0, 100, 1, 1},
          TimeFacts::Rect{INT32_MIN, 0, INT32_MAX, 10, 1, 1}}) {
        // The three cases are a ratio with a zero divisor, a right edge left of the left one
        // (width -100), and a width of 2^32 - 1, which does not fit in 32 signed bits.
        clearPendingError();
        host.time.sourceRect = bad;
        rect = {};
        EXPECT_EQ(querySourceRect(*context, rect), 0);
        EXPECT_FALSE(rect.valid);
        EXPECT_EQ(pendingErrorCode(), 71020u);
        auto callback = callbackRender();
        EXPECT_FALSE(querySourceRectCallback(*callback, rect));
    }
}

TEST_F(TimeAccessTest, LayerSizeComesFromTheThirdNode) {
    const std::uint32_t track = node(texts.kinds[2]);
    const std::uint32_t group = node(texts.kinds[5]);
    host.graph.link(track,
                    node(texts.kinds[4], {{texts.widthKey, "640"}, {texts.heightKey, "360"}}));
    host.graph.link(track, group);
    host.graph.link(group, node(texts.kinds[1], {{texts.trackItemIndexKey, "1"}}));
    host.graph.atTime[0] = track;
    auto context = commandRender();
    HostNodeAccess nodes(*context, false, HostNodeAccess::kCommandRender);
    NodeFacts facts;
    // Success does not mean that the facts were filled: with true the call succeeds and leaves
    // them invalid, so valid has to be checked as well. With false the size is read from the media
    // node's text properties.
    EXPECT_TRUE(layerSizeOf(nodes, true, facts));
    EXPECT_FALSE(facts.valid);
    ASSERT_TRUE(layerSizeOf(nodes, false, facts));
    EXPECT_EQ(facts.width, 640);
    EXPECT_EQ(facts.height, 360);
    EXPECT_EQ(facts.nodeKindFlag, 1);
}

} // namespace
} // namespace me
