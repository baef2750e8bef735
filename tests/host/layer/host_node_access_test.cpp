/*
 * Checks how HostNodeAccess finds an effect in the host's node graph, which times it asks for, how
 * it reads node texts and whether it gives back what it took. The search runs in the constructor,
 * so a test has to finish its graph, its roots in atTime or entries and its replaced host calls
 * before it creates the object. Ids of found nodes stay held until releaseAll() or the destructor,
 * which is why many tests put the object in an inner scope and call expectAllReleased() after it.
 * Tolerated host answers must also leave no pending error.
 */
#include "call_contexts.h"
#include "error_capture.h"
#include "host/call_context.h"
#include "host/layer/host_node_access.h"
#include "host/layer/host_node_texts.h"
#include "host_standin.h"

#include <cstring>
#include <gtest/gtest.h>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;
using test::pendingErrorCode;

// A host whose graph the test builds, and the contexts of a command-entry and a callback render.
class NodeAccessTest : public ::testing::Test {
protected:
    void SetUp() override { clearPendingError(); }
    void TearDown() override { clearPendingError(); }

    const node_text::Texts& texts = node_text::texts();
    Host host;

    // The name repeats the kind, so a test can predict a node's nameHash from the kind text it
    // passed.
    std::uint32_t node(const std::string& kind,
                       std::map<std::string, std::string> properties = {}) {
        GraphNode n;
        n.kind = kind;
        n.name = kind;
        n.properties = std::move(properties);
        return host.graph.add(std::move(n));
    }
    // The node that stands for the effect in a search with oneMoreFrame clear (set).
    std::uint32_t effectNode(bool oneMoreFrame = false) {
        return oneMoreFrame ? node(texts.kinds[0], {{texts.layerIndexKey, "1"}})
                            : node(texts.kinds[1], {{texts.trackItemIndexKey, "1"}});
    }
    std::unique_ptr<CallContext> commandRender() {
        return test::commandContext(host, abi::command::kRender);
    }
    ByteRecord request{abi::render_request::kSize};
    std::unique_ptr<CallContext> callbackRender() {
        return test::callbackRenderContext(host, request);
    }
    // The first candidate time of a command-entry render at frame `frame` of 25 per second.
    std::int64_t ticksAt(std::int64_t frame) const { return frame * host.time.tickRate / 25; }
    void expectAllReleased() {
        EXPECT_EQ(host.graph.outstandingIds(), 0u);
        EXPECT_EQ(host.graph.outstandingTexts(), 0u);
        EXPECT_EQ(host.graph.unknownReleases(), 0u);
    }
};

TEST_F(NodeAccessTest, ACallbackRenderAsksForTheRequestTimeOnly) {
    const std::uint32_t self = node("Other", {{texts.trackItemIndexKey, "1"}});
    host.effectReference().set<std::uint32_t>(abi::effect_ref::kNodeId, self);
    host.renderRequest.time = 777;
    {
        auto context = callbackRender();
        HostNodeAccess access(*context, false, HostNodeAccess::kCallbackRender);
        EXPECT_FALSE(access.valid());
        // The search finds nothing, as no root exists at time 777, yet the layer index is still
        // known: the effect reference names self, whose track item index is "1".
        EXPECT_EQ(access.layerIndex(), 1);
        EXPECT_EQ(host.graph.timesAsked, (std::vector<std::uint64_t>{777}));
    }
    expectAllReleased();
}

TEST_F(NodeAccessTest, CommandRenderCandidatesWithAndWithoutOffset) {
    const std::int64_t d = host.time.tickRate / 25;
    host.inputRecord().set<std::int32_t>(abi::input::kTime, 50);
    for (std::int32_t offset : {0, 25}) {
        host.graph.timesAsked.clear();
        host.time.timeOffset = offset;
        auto context = commandRender();
        HostNodeAccess access(*context, false, HostNodeAccess::kCommandRender);
        // With offset 25, h is one second and c is three: the input time of 50 frames plus the
        // offset. The times asked are then 3 s, 3 s and a frame, 1 s, 1 s and a frame. No root
        // exists at these times, so the search goes through all four.
        const std::int64_t h = ticksAt(offset), c = ticksAt(50) + h;
        EXPECT_EQ(host.graph.timesAsked,
                  (std::vector<std::uint64_t>{std::uint64_t(c), std::uint64_t(c + d),
                                              std::uint64_t(h), std::uint64_t(h + d)}));
    }
    // An offset times step past 32 bits wraps as the host's value does: 2^16 * 2^16 is 0.
    host.graph.timesAsked.clear();
    host.time.timeOffset = 0x10000;
    host.inputRecord().set<std::int32_t>(abi::input::kTimeStep, 0x10000);
    // The scale grows by the same factor as the step, so the rate stays 25 per second and only the
    // product of offset and step overflows.
    host.inputRecord().set<std::uint32_t>(abi::input::kTimeScale, 25 * 0x10000);
    auto context = commandRender();
    HostNodeAccess access(*context, false, HostNodeAccess::kCommandRender);
    ASSERT_EQ(host.graph.timesAsked.size(), 4u);
    EXPECT_EQ(host.graph.timesAsked[2], 0u);
    EXPECT_EQ(pendingErrorCode(), 0u);
}

TEST_F(NodeAccessTest, FindsTheEffectBelowAnUnknownKindAndTheFurtherNodes) {
    // root (unknown kind) <- group <- effect; group also has a media input: the third node.
    const std::uint32_t root = node("Other");
    const std::uint32_t group = node("Other");
    const std::uint32_t self = effectNode();
    const std::uint32_t media = node(texts.kinds[4]);
    // link(a, b) makes b an input of a, so the search goes from the first argument down to the
    // second.
    host.graph.link(root, group);
    host.graph.link(group, self);
    host.graph.link(group, media);
    host.graph.atTime[0] = root;
    {
        auto context = commandRender();
        HostNodeAccess access(*context, false, HostNodeAccess::kCommandRender);
        ASSERT_TRUE(access.valid());
        EXPECT_EQ(access.effectNode().id, self);
        EXPECT_EQ(access.effectNode().kind, 6);
        EXPECT_EQ(access.secondNode().id, group);
        EXPECT_EQ(access.thirdNode().id, media);
        EXPECT_EQ(access.thirdNode().kind, 7);
        EXPECT_EQ(access.searchKind(), 0);
        EXPECT_EQ(access.effectNode().nameHash, nodeNameHash(texts.kinds[1]));
        // The kept nodes are still held: the effect node twice, as the chain search passed it.
        EXPECT_EQ(host.graph.outstandingIds(), 4u);
        access.releaseAll();
        expectAllReleased();
        const std::size_t releases = host.graph.idReleases();
        access.releaseAll();
        // A second releaseAll() must do nothing, because the destructor still runs after an
        // explicit release and would otherwise give the same ids back again.
        EXPECT_EQ(host.graph.idReleases(), releases);
        EXPECT_FALSE(access.valid());
    }
    expectAllReleased();
    EXPECT_EQ(pendingErrorCode(), 0u);
}

TEST_F(NodeAccessTest, OneMoreFrameMatchLeavesTheFurtherNodesNew) {
    const std::uint32_t root = node("Other");
    const std::uint32_t self = effectNode(true);
    host.graph.link(root, self);
    host.graph.link(self, node(texts.kinds[4]));
    host.graph.atTime[0] = root;
    auto context = commandRender();
    HostNodeAccess access(*context, true, HostNodeAccess::kCommandRender);
    ASSERT_TRUE(access.valid());
    EXPECT_EQ(access.effectNode().id, self);
    // The effect has a node above it and a media input below, yet neither is taken over. Both
    // items stay as constructed, with kind 10, the value that an unknown kind also gets.
    EXPECT_FALSE(access.secondNode().valid);
    EXPECT_FALSE(access.thirdNode().valid);
    EXPECT_EQ(access.secondNode().kind, 10);
}

TEST_F(NodeAccessTest, ANodeThatCannotBeReadStopsTheWalk) {
    const std::uint32_t root = node("Other");
    const std::uint32_t unreadable = node("Other");
    host.graph.link(root, unreadable);
    host.graph.link(unreadable, effectNode());
    host.graph.atTime[0] = root;
    host.program<abi::slot::NodeInfo>([&](std::uint32_t id, char* kind, char*, std::uint32_t*) {
        if (id == unreadable)
            return abi::result::kHostNoValue;
        std::strcpy(kind, "Other");
        return 0;
    });
    {
        auto context = commandRender();
        HostNodeAccess access(*context, false, HostNodeAccess::kCommandRender);
        EXPECT_FALSE(access.valid());
        EXPECT_EQ(pendingErrorCode(), 0u); // tolerated: nothing to report
    }
    expectAllReleased();
}

TEST_F(NodeAccessTest, CyclesEndNotFoundWithEveryIdReleased) {
    // a <-> x, and a sink whose input leads back to it.
    const std::uint32_t a = node("Other");
    const std::uint32_t x = node("Other");
    host.graph.link(a, x);
    host.graph.link(x, a);
    const std::uint32_t sink = node("Other");
    const std::uint32_t input = node("Other");
    host.graph.link(sink, input);
    host.graph.link(input, sink);
    // The search by time starts in one cycle and the entries lead into both. Without a bound on
    // the walk the constructor would not return.
    host.graph.atTime[0] = a;
    host.graph.entries = {{"sink", sink}, {"a", a}};
    {
        auto context = commandRender();
        HostNodeAccess access(*context, false, HostNodeAccess::kCommandRender);
        EXPECT_FALSE(access.valid());
    }
    expectAllReleased();
    // Shows that the walk really went round: there are four nodes, and more than four ids were
    // handed out.
    EXPECT_GT(host.graph.idsHandedOut(), 4u);
}

TEST_F(NodeAccessTest, AChangedLayerTimeGoesStraightToTheFallback) {
    host.time.timeFactor = 2.0;
    const std::uint32_t self = effectNode();
    host.graph.atTime[0] = self;
    host.graph.entries = {{"first", node("Other")}, {"second", self}};
    {
        auto context = commandRender();
        HostNodeAccess access(*context, false, HostNodeAccess::kCommandRender);
        // With a time factor other than 1 the root in atTime is not even asked for, so the effect
        // placed there cannot be found that way.
        EXPECT_TRUE(host.graph.timesAsked.empty());
        EXPECT_FALSE(access.valid()); // an entry node is only searched below
        // Added after the first search has ended, so it only changes the second one: the effect is
        // now below the first entry and no longer just an entry itself.
        host.graph.link(host.graph.entries[0].second, self);
    }
    auto context = commandRender();
    HostNodeAccess access(*context, false, HostNodeAccess::kCommandRender);
    EXPECT_TRUE(access.valid());
    EXPECT_EQ(access.effectNode().id, self);
}

TEST_F(NodeAccessTest, ToleratedAnswersGiveNothingQuietly) {
    const std::uint32_t n = node("Other");
    host.graph.link(n, node("Other"));
    auto context = commandRender();
    HostNodeAccess access(*context, false, HostNodeAccess::kCommandRender);
    HostNodeItem item;
    item.id = n;
    host.program<abi::slot::NodeInputCount>(
        [](std::uint32_t, std::int32_t*) { return abi::result::kHostNoValue; });
    EXPECT_TRUE(access.inputs(item).empty());
    host.program<abi::slot::NodeOutputCount>([](std::uint32_t, std::int32_t* count) {
        *count = 1;
        return 0;
    });
    host.program<abi::slot::NodeOutput>(
        [](std::uint32_t, std::uint32_t, std::uint32_t*) { return abi::result::kHostNotFound; });
    const auto outputs = access.outputs(item);
    // A failed count gives an empty list, but a failed single read keeps its place as an invalid
    // item. Callers have to check valid on each element and not rely on the size.
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_FALSE(outputs[0].valid);
    EXPECT_EQ(pendingErrorCode(), 0u);
}

TEST_F(NodeAccessTest, HostCountsBeyondReasonEndWithinTheBudget) {
    // Every node claims 2^31 - 1 inputs and outputs, of which none can be read, or each is the
    // same node again.
    const std::uint32_t root = node("Other");
    host.graph.atTime[0] = root;
    host.graph.entries = {{"root", root}};
    for (bool answer : {false, true}) {
        host.program<abi::slot::NodeInputCount>([](std::uint32_t, std::int32_t* count) {
            *count = INT32_MAX;
            return 0;
        });
        host.program<abi::slot::NodeOutputCount>([](std::uint32_t, std::int32_t* count) {
            *count = INT32_MAX;
            return 0;
        });
        host.program<abi::slot::NodeInput>(
            [&, answer](std::uint32_t, std::uint32_t, void*, std::uint32_t* input) {
                // The first round refuses each input, so nothing is ever gained from the huge
                // count; the second leads back to root each time, which adds depth to the breadth.
                if (!answer)
                    return abi::result::kHostNotFound;
                *input = root;
                // The replaced call bypasses the graph's own bookkeeping, so the id must be
                // recorded as handed out here; otherwise its release would not balance in
                // expectAllReleased().
                host.graph.handOut(root);
                return 0;
            });
        {
            auto context = commandRender();
            HostNodeAccess access(*context, false, HostNodeAccess::kCommandRender);
            EXPECT_FALSE(access.valid());
            HostNodeItem item;
            item.id = root;
            // The list is capped whatever the host claims: 2147483647 inputs may give at most 4096
            // items.
            EXPECT_LE(access.inputs(item).size(), 4096u);
        }
        expectAllReleased();
        EXPECT_EQ(pendingErrorCode(), 0u);
    }
}

TEST_F(NodeAccessTest, PropertyReadsReportByDetail) {
    const std::uint32_t n = node("Other");
    auto context = commandRender();
    HostNodeAccess access(*context, false, HostNodeAccess::kCommandRender);
    // Detail 0 lets a missing property pass; detail 3 reports it with that detail.
    HostNodeText text = access.nodeProperty(n, "missing", 0);
    // ok and found are separate: a missing property under detail 0 is a successful read that found
    // nothing, while under detail 3 the same answer makes ok false.
    EXPECT_TRUE(text.ok);
    EXPECT_FALSE(text.found);
    EXPECT_EQ(pendingErrorCode(), 0u);
    text = access.nodeProperty(n, "missing", 3);
    EXPECT_FALSE(text.ok);
    const ErrorRecord& error = currentErrorContext().top();
    EXPECT_EQ(error.code, std::uint32_t(abi::result::kHostNoValue));
    EXPECT_EQ(error.detail, 3u);
    EXPECT_EQ(error.module, module::kHostCalls);
    EXPECT_EQ(error.line, 390u);
    clearPendingError();

    // Success with a null text is not the same as a missing property: it is an error even under
    // detail 0, with its own code and module.
    host.program<abi::slot::NodeProperty>([](std::uint32_t, const char*, char** out) {
        *out = nullptr;
        return 0;
    });
    text = access.nodeProperty(n, "any", 0);
    EXPECT_FALSE(text.ok);
    EXPECT_EQ(currentErrorContext().top().code, 71013u);
    EXPECT_EQ(currentErrorContext().top().module, module::kHostServices);
    EXPECT_EQ(currentErrorContext().top().line, 388u);
}

TEST_F(NodeAccessTest, KindAndNameTextsAreReadWithinTheirBuffers) {
    const std::uint32_t root = node("Other");
    host.graph.atTime[0] = root;
    host.program<abi::slot::NodeInfo>([](std::uint32_t, char* kind, char* name, std::uint32_t*) {
        // Both buffers are filled to the last byte with no terminating zero, so a reader that
        // looks for the end of the string would run past them. The name has to come out as exactly
        // kNodeNameSize letters, which the hash below confirms.
        std::memset(kind, 'K', abi::slot::kNodeKindSize);
        std::memset(name, 'N', abi::slot::kNodeNameSize);
        return 0;
    });
    auto context = commandRender();
    HostNodeAccess access(*context, false, HostNodeAccess::kCommandRender);
    HostNodeItem item;
    item.id = root;
    ASSERT_TRUE(access.nodeInfo(item, false));
    EXPECT_EQ(item.kind, 10);
    EXPECT_EQ(item.nameHash, nodeNameHash(std::string(abi::slot::kNodeNameSize, 'N')));
}

TEST(NodeKinds, MatchTheKindTextsInOrder) {
    const auto& kinds = node_text::texts().kinds;
    // Position i belongs to kinds[i], so the two lists must change together: kinds[0] gives 5,
    // kinds[1] gives 6 and kinds[4] gives 7. Only kinds[5] is also checked with the flag set,
    // which turns its 8 into 9.
    const std::int32_t expected[] = {5, 6, 3, 2, 7, 8, 4};
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(nodeKindOf(kinds[i], false), expected[i]) << kinds[i];
    EXPECT_EQ(nodeKindOf(kinds[5], true), 9);
    EXPECT_EQ(nodeKindOf("", false), 10);
    // The framework's string hash over code points.
    EXPECT_EQ(nodeNameHash("ab"), 31 * 'a' + 'b');
    // The two bytes are the UTF-8 form of the single code point U+00E9, so the hash is 233;
    // hashing byte by byte would give 31 * 195 + 169 = 6214.
    EXPECT_EQ(nodeNameHash("\xC3\xA9"), 0xE9);
}

} // namespace
} // namespace me
