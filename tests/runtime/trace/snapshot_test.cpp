/*
 * Checks the registry that keeps one event for a tag and tells listeners about it. An update
 * returns the event to fill in: the stored one when the sequence is newer, or the thread's discard
 * event, which drops fields, when it is not. Recorder notes the calls a listener gets, so the
 * tests can compare both the stored text and the notifications.
 */
#include "runtime/trace/snapshot_registry.h"
#include "runtime/trace/thread_trace.h"
#include "trace_inspect.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using test::textOf;

struct Recorder : SnapshotListener {
    void onSnapshot(const TraceEvent& event, bool isNew) override {
        // "+" marks a tag seen for the first time, "~" a renewed one.
        calls.push_back(traceTagText(event.tag()) + (isNew ? "+" : "~"));
    }
    std::vector<std::string> calls;
};

// Each test uses tags of its own: the registry is process-wide.
TEST(SnapshotRegistry, StaleSequencesGetTheDiscardEvent) {
    SnapshotRegistry registry;
    Recorder recorder;
    registry.connect(recorder);
    TraceEvent& first = registry.update(traceTag("SnA1"), 5);
    first.addInt("St", 1);
    EXPECT_EQ(first.flag(), 1);
    EXPECT_EQ(first.kind(), TraceEventKind::kSnapshot);

    // Sequence 5 is not above the stored 5, so the caller gets the discard event, the stored field
    // stays 1 and no listener is called.
    TraceEvent& same = registry.update(traceTag("SnA1"), 5);
    EXPECT_EQ(&same, &threadDiscardEvent());
    same.addInt("St", 2);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"SnA1+"}));
    EXPECT_EQ(textOf(first), "SnA1;St=1");

    // The event object is reused, so a reference kept from an earlier update now shows the new
    // fields.
    TraceEvent& newer = registry.update(traceTag("SnA1"), 6);
    EXPECT_EQ(&newer, &first);
    EXPECT_EQ(textOf(newer), "SnA1"); // the old fields are gone
    newer.addInt("St", 3);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"SnA1+", "SnA1~"}));
    EXPECT_EQ(textOf(first), "SnA1;St=3");
}

TEST(SnapshotRegistry, FirstOnlySequenceKeepsTheFirstFields) {
    SnapshotRegistry registry;
    registry.update(traceTag("SnB1")).addText("CS", "first");
    // Without a sequence the second update counts as stale, and "second" is dropped.
    registry.update(traceTag("SnB1")).addText("CS", "second");
    EXPECT_EQ(registry.dump("|", true), "SnB1;CS=first");
}

TEST(SnapshotRegistry, DiscardEventDoesNotAccumulateFields) {
    SnapshotRegistry registry;
    registry.update(traceTag("SnC1"));
    for (int i = 0; i < 1000; ++i)
        registry.update(traceTag("SnC1")).addInt("St", i).addText("OC", "text");
    EXPECT_EQ(threadDiscardEvent().fieldCount(), 0);
}

TEST(SnapshotRegistry, DumpsInAscendingTagValueOrder) {
    SnapshotRegistry registry;
    registry.update(traceTag("APSU")).addInt("Aa", 1);
    registry.update(traceTag("APSD")).addInt("Bb", 2);
    // The last character is the highest byte of a tag, so 'D' before 'U' decides, not the order of
    // the updates.
    EXPECT_EQ(registry.dump(" / ", true), "APSD;Bb=2 / APSU;Aa=1");
}

TEST(SnapshotRegistry, NewListenerIsReplayedEveryExistingSnapshot) {
    SnapshotRegistry registry;
    registry.update(traceTag("SnD2"));
    registry.update(traceTag("SnD1"));
    Recorder recorder;
    // Connecting makes the replay calls itself, in tag order and marked as new, although SnD2 was
    // updated first.
    registry.connect(recorder);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"SnD1+", "SnD2+"}));
    EXPECT_EQ(registry.listeners(), (std::vector<SnapshotListener*>{&recorder}));
}

} // namespace
} // namespace me
