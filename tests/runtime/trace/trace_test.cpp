/*
 * Checks the parts of a trace from the bottom up: tags and keys packed into integers, fields and
 * their report text, events that chain their fields in a store, and the buffer that records a
 * thread's steps. A scope pushes an enter entry when it opens and a leave entry when it closes,
 * with an extra entry between them if an exception ends it. Tests on scopes use FreshTrace to get
 * a trace without earlier steps, then read those steps back oldest first. Others build an event or
 * a buffer directly.
 */
#include "runtime/errors/uncaught_exceptions.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_clock.h"
#include "runtime/trace/trace_scope.h"
#include "trace_inspect.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace me {
namespace {

using test::FreshTrace;
using test::Step;
using test::textOf;
using Kind = TraceEntryKind;

TEST(TraceTag, CharactersAreInMemoryOrder) {
    constexpr std::uint32_t tag = traceTag("Errr");
    static_assert(tag == (0x72727245u)); // 'E' is the lowest byte
    // 'E' is 0x45 and goes into the low byte, 'C' is 0x43 and goes into the high one.
    static_assert(traceKey("EC") == 0x4345);
    const std::string a = traceTagText(traceTag("PaCM"));
    const std::string b = traceTagText(traceTag("ReGP"));
    EXPECT_EQ(a + b, "PaCMReGP"); // two conversions in one expression stay apart
    EXPECT_EQ(traceKeyText(traceKey("EC")), "EC");
}

TEST(TraceScope, NestedScopesPushBalancedEntries) {
    FreshTrace trace;
    const std::int64_t before = msSinceProcessStart();
    {
        TraceScope outer("TsA1");
        EXPECT_EQ(trace.buffer().depth(), 1);
        {
            TraceScope inner("TsA2");
            EXPECT_EQ(trace.buffer().depth(), 2);
        }
    }
    EXPECT_EQ(trace.buffer().depth(), 0);
    const std::vector<Step> steps = trace.steps();
    ASSERT_EQ(steps.size(), 4u);
    // An enter entry holds the number of scopes open before it, 0 and then 1, while both leave
    // entries hold 0. The event column is not compared.
    const Step expected[] = {{Kind::kEnter, "TsA1", 0, nullptr},
                             {Kind::kEnter, "TsA2", 1, nullptr},
                             {Kind::kLeave, "TsA2", 0, nullptr},
                             {Kind::kLeave, "TsA1", 0, nullptr}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].kind, expected[i].kind) << i;
        EXPECT_EQ(steps[i].tag, expected[i].tag) << i;
        EXPECT_EQ(steps[i].depth, expected[i].depth) << i;
    }
    // The enter and leave entries of a scope share one event, so fields added while it is open can
    // be reached from either.
    EXPECT_EQ(steps[0].event, steps[3].event);
    EXPECT_GE(steps[0].event->time(), before);
    EXPECT_GE(trace.buffer().lastActivity(), steps[1].event->time());
}

TEST(TraceScope, AttachedScopeAddsFieldsAndPushesNoEntry) {
    FreshTrace trace;
    TraceEvent& error = trace.buffer().pushErrorEvent(traceTag("Errr"));
    // Counted after the error event, which pushes an entry of its own.
    const std::size_t before = trace.steps().size();
    {
        // An attached scope borrows an existing event: its fields land there, and its end adds no
        // leave entry.
        TraceScope attached = TraceScope::attach(error);
        attached.addInt("EC", 5);
    }
    EXPECT_EQ(trace.steps().size(), before);
    EXPECT_EQ(textOf(error), "Errr;EC=5");
}

TEST(TraceField, ReportTextByKindAndFormat) {
    TraceFieldStore store;
    TraceEvent event(0, traceTag("TsF1"), TraceEventKind::kScope, &store);
    struct Case {
        std::function<void(TraceEvent&)> add;
        const char* text;
    };
    // The cases cover one kind or format apiece. A marker has no '=', a null C string keeps it
    // with nothing behind it, and a time of 4012 splits into 4 s and 12 ms without padding.
    const Case cases[] = {
        {[](TraceEvent& e) { e.addMarker("Pe"); }, "Pe"},
        {[](TraceEvent& e) { e.addInt("Wi", -12); }, "Wi=-12"},
        {[](TraceEvent& e) { e.addInt("Wi", 255, kHex); }, "Wi=0xff"},
        {[](TraceEvent& e) { e.addInt64("I6", -5000000000LL); }, "I6=-5000000000"},
        {[](TraceEvent& e) { e.addUInt64("Sz", 18446744073709551615ULL); },
         "Sz=18446744073709551615"},
        {[](TraceEvent& e) { e.addUInt32("RB", 4096, 2); }, "RB=0x1000"},
        {[](TraceEvent& e) { e.addBool("Bo", true); }, "Bo=true"},
        {[](TraceEvent& e) { e.addBool("Bo", false); }, "Bo=false"},
        {[](TraceEvent& e) { e.addChar("MC", 'y'); }, "MC=y"},
        {[](TraceEvent& e) { e.addFloat("Fl", 1.5f); }, "Fl=1.5"},
        {[](TraceEvent& e) { e.addText("ID", "kernel/a.cl"); }, "ID=kernel/a.cl"},
        {[](TraceEvent& e) { e.addCString("Ty", nullptr); }, "Ty="},
        {[](TraceEvent& e) { e.addHandle("Co", std::uint64_t{0xbeef}); }, "Co=0xbeef"},
        {[](TraceEvent& e) { e.addTime("Be", 4012); }, "Be=4s 12ms"},
    };
    for (const Case& c : cases) {
        c.add(event);
        std::string text;
        // One event collects the fields of all cases, so the newest field is the one just added.
        event.newestField()->writeText(text, true);
        EXPECT_EQ(text, c.text);
    }
    event.addHandle("Co", std::uint64_t{1});
    // Handles are hex without being asked to, unlike integers.
    EXPECT_EQ(event.newestField()->format(), kHex);
    event.addFloat("Fl", 2.25f);
    // 2.25 has an exact binary form, so comparing with == is sound.
    EXPECT_EQ(event.newestField()->asFloat(), 2.25f);
}

TEST(TraceEvent, FieldsListNewestFirstAcrossChunks) {
    TraceFieldStore store;
    TraceEvent event(0, traceTag("TsB1"), TraceEventKind::kScope, &store);
    TraceEvent other(0, traceTag("TsB2"), TraceEventKind::kScope, &store);
    const int count = TraceFieldStore::kChunkLimit + 1;
    std::string expected = "TsB1";
    for (int i = 1; i <= count; ++i) {
        // The two events take turns in one store, so an event's list has to step over the fields
        // of the other, also where a chunk ends.
        event.addInt("Nr", i);
        // The lengths run through 300, 600 and so on up to 1800, then 0, so empty texts are
        // covered too.
        other.addText("Tx", std::string(static_cast<std::size_t>(i % 7) * 300, 'x'));
    }
    // Two full chunks and two fields in the third.
    EXPECT_EQ(store.chunkCount(), 3); // 2 * (limit + 1) fields
    for (int i = count; i >= 1; --i)
        expected += ";Nr=" + std::to_string(i);
    EXPECT_EQ(textOf(event), expected);
    EXPECT_EQ(event.fieldCount(), count);
    // Texts stay where they were written while more are added.
    int i = count;
    // The list runs from newest to oldest, so i counts down with it: at i = 8 the text has 300
    // characters.
    for (const TraceField* f = other.newestField(); f != nullptr; f = f->older(), --i)
        EXPECT_EQ(f->text(), std::string(static_cast<std::size_t>(i % 7) * 300, 'x'));
}

TEST(TraceEvent, WithoutAStoreFieldsAreDropped) {
    // The null store is what makes the event drop its fields; the add calls still return the
    // event, so chaining works.
    TraceEvent discard(1, traceTag("Skip"), TraceEventKind::kSnapshot, nullptr);
    for (int i = 0; i < 100; ++i)
        discard.addInt("St", i).addText("OC", "x");
    EXPECT_EQ(discard.fieldCount(), 0);
    EXPECT_EQ(textOf(discard), "Skip");
}

TEST(ThreadTraceBuffer, SixHundredAndFirstEntryStartsASecondChunk) {
    ThreadTraceBuffer buffer(nullptr);
    // The loop index is passed as the depth, which marks the entries for the order check below.
    for (int i = 0; i < 600; ++i)
        buffer.pushEvent(traceTag("TsC1"), Kind::kError, i);
    EXPECT_EQ(buffer.entryChunkCount(), 1);
    buffer.pushEvent(traceTag("TsC2"), Kind::kError, 600);
    EXPECT_EQ(buffer.entryChunkCount(), 2);
    const std::vector<Step> steps = test::stepsOf(buffer);
    ASSERT_EQ(steps.size(), 601u);
    // The depths must rise without a gap across the border between entries 599 and 600.
    for (int i = 0; i < 601; ++i)
        EXPECT_EQ(steps[static_cast<std::size_t>(i)].depth, i);
    EXPECT_EQ(steps.back().tag, "TsC2");
}

// Its scope opens and closes while an exception is already in flight, so the exception does not
// pass through it.
struct ClosesAScopeWhileUnwinding {
    ~ClosesAScopeWhileUnwinding() { TraceScope inDestructor("TsD2"); }
};

TEST(TraceScope, UnwindingPushesExceptionPassingOnlyForScopesTheExceptionLeaves) {
    FreshTrace trace;
    try {
        TraceScope passed("TsD1");
        // Declared after passed and so destroyed before it, which puts the TsD2 entries ahead of
        // "ExPH".
        ClosesAScopeWhileUnwinding guard;
        throw std::runtime_error("x");
    } catch (const std::exception&) {
        // The exception is caught by now, so this scope closes like an ordinary one.
        TraceScope inHandler("TsD3");
    }
    std::vector<std::pair<Kind, std::string>> seen;
    for (const Step& step : trace.steps())
        seen.emplace_back(step.kind, step.tag);
    // The scope opened and closed inside a destructor during unwinding is not passed by the
    // exception; the scope the exception leaves gets "ExPH" before its leave entry.
    const std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::kEnter, "TsD1"}, {Kind::kEnter, "TsD2"},
        {Kind::kLeave, "TsD2"}, {Kind::kExceptionPassing, "ExPH"},
        {Kind::kLeave, "TsD1"}, {Kind::kEnter, "TsD3"},
        {Kind::kLeave, "TsD3"},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(trace.buffer().depth(), 0);
}

struct ComparesCountsWhileUnwinding {
    ~ComparesCountsWhileUnwinding() {
        seen = {uncaughtExceptionCount(), std::uncaught_exceptions()};
    }
    // A reference, because the object is gone by the time the test reads the counts.
    std::pair<int, int>& seen;
};

TEST(TraceScope, UncaughtCountIsTheStandardOne) {
    // The start values differ from each other and from the expected 1, so a destructor that stored
    // nothing would fail the test.
    std::pair<int, int> seen{-1, -2};
    try {
        ComparesCountsWhileUnwinding check{seen};
        throw 7;
    } catch (int) {
    }
    // Inside the destructor one exception is in flight; once the handler has finished, the count
    // is back to 0.
    EXPECT_EQ(seen, std::make_pair(1, 1));
    EXPECT_EQ(uncaughtExceptionCount(), 0);
}

TEST(ThreadTraceBuffer, InnermostOpenScopeMatchesScopesByTag) {
    {
        FreshTrace trace;
        TraceScope a("TsE1");
        { TraceScope b("TsE2"); }
        // TsE2 has both its entries and is skipped, which leaves TsE1 as the innermost open scope.
        ASSERT_NE(trace.buffer().innermostOpenScope(), nullptr);
        EXPECT_EQ(trace.buffer().innermostOpenScope()->tag(), traceTag("TsE1"));
    }
    {
        FreshTrace trace;
        TraceScope a("TsE1");
        { TraceScope again("TsE1"); }
        // Scopes are paired by tag alone: the leave entry of the inner TsE1 also counts for the
        // outer one, so no scope is reported although a is still open.
        EXPECT_EQ(trace.buffer().innermostOpenScope(), nullptr);
    }
    {
        FreshTrace trace;
        EXPECT_EQ(trace.buffer().innermostOpenScope(), nullptr);
    }
}

TEST(ThreadTraceBuffer, FindExceptionEventRetagsTheOldestOfThree) {
    ThreadTraceBuffer buffer(nullptr);
    TraceEvent& first = buffer.pushExceptionPassing();
    buffer.pushExceptionPassing();
    buffer.pushExceptionPassing();
    // The oldest of the three was pushed first, by the scope nearest the throw. It is changed in
    // place, so references to it stay good, and the two later entries keep their kind.
    EXPECT_EQ(buffer.findExceptionEvent(traceTag("Crsh")), &first);
    EXPECT_EQ(first.kind(), TraceEventKind::kError);
    EXPECT_EQ(first.tag(), traceTag("Crsh"));
    const std::vector<Step> steps = test::stepsOf(buffer);
    EXPECT_EQ(steps[0].kind, Kind::kError);
    EXPECT_EQ(steps[1].kind, Kind::kExceptionPassing);
    ThreadTraceBuffer none(nullptr);
    // With no exception entry there is nothing to retag, and the result is null.
    EXPECT_EQ(none.findExceptionEvent(traceTag("Crsh")), nullptr);
}

TEST(ThreadTraceBuffer, NewBufferIsActiveSinceItsCreation) {
    ThreadTraceBuffer buffer(nullptr);
    EXPECT_EQ(buffer.lastActivity(), buffer.created());
    // The arguments are start and end; a start 5 ms after the end gives 0, not -5.
    EXPECT_EQ(elapsedMs(buffer.lastActivity() + 5, buffer.lastActivity()), 0);
    EXPECT_EQ(elapsedMs(10, 25), 15);
}

} // namespace
} // namespace me
