/*
 * Exercises the modal life of windows: which thread runs the loop, what result comes back, when
 * the frame is deleted and what happens to the host window. Because runModal blocks, a test that
 * runs a window queues its clicks, keys and checks first; they then act inside the loop. Outcomes
 * land in locals captured by reference and are read once the loop or the joined thread has ended.
 * The last two tests use timed callbacks to compare a waiting window with the thread's trace
 * activity.
 */
#include "gui_test_support.h"
#include "reports/trace_monitor.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/traced_call.h"
#include "trace_inspect.h"
#include "ui/message_box.h"
#include "ui_fixtures.h"

#include <gmock/gmock.h>

namespace me {
namespace {

using test::ButtonWindow;
using test::onThread;
using ::testing::ElementsAre;

TEST(Window, RunsItsModalLoopOnTheCallingThreadTwiceFromTwoThreads) {
    PluginLookAndFeel lookAndFeel(1);
    // ButtonWindow closes with index + 10, so the passes expect 11 and then 10; differing results
    // rule out a value left over from the first thread.
    for (int index : {1, 0}) {
        int result = -1;
        bool onOwnThread = false;
        onThread([&] {
            ButtonWindow window(lookAndFeel, 2);
            test::scripted::schedule([&](juce::Component&) {
                onOwnThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            });
            test::scripted::clickButton(index);
            result = window.runModal({});
            EXPECT_EQ(window.frame(), nullptr); // deleted by the framework's loop
        });
        EXPECT_TRUE(onOwnThread);
        EXPECT_EQ(result, 10 + index);
    }
    // The test holds no session of its own, so the count returns to zero only if the windows gave
    // theirs up.
    EXPECT_EQ(GuiSession::activeCount(), 0);
}

// The inner onThread joins inside a step of the first window's loop, so that loop stands still
// meanwhile. A box that waited for it would deadlock; instead it has no frame and returns 7, the
// close result given to its constructor.
TEST(Window, AWindowAskedForOnAnotherThreadDuringALoopGivesItsCloseResultAtOnce) {
    PluginLookAndFeel lookAndFeel(1);
    int otherResult = -1;
    bool otherHadFrame = true;
    onThread([&] {
        ButtonWindow window(lookAndFeel, 1);
        test::scripted::schedule([&](juce::Component&) {
            onThread([&] {
                MessageBox box(lookAndFeel, "Other", "Another thread's box", 7);
                otherHadFrame = box.frame() != nullptr;
                otherResult = box.runModal({});
            });
        });
        test::scripted::clickButton(0);
        EXPECT_EQ(window.runModal({}), 10);
    });
    EXPECT_FALSE(otherHadFrame);
    EXPECT_EQ(otherResult, 7);
}

TEST(Window, AMessageBoxRunsNestedOverAWindowOnTheSameThread) {
    PluginLookAndFeel lookAndFeel(1);
    onThread([&] {
        ButtonWindow window(lookAndFeel, 1);
        int nested = -1;
        // The box runs within a step of the window's loop, so both runModal calls are on the
        // stack. The click meant for the window is queued only after the box has returned, or the
        // box's loop could take it.
        test::scripted::schedule([&](juce::Component& frame) {
            MessageBox box(lookAndFeel, "Nested", "Over the window", 0);
            box.addAffirmativeNegativeButtons(MessageBox::kAffirmative);
            test::scripted::clickButton(1); // runs in the box's loop
            nested = box.runModalOver(frame);
            test::scripted::clickButton(0); // back in the window's loop
        });
        EXPECT_EQ(window.runModal({}), 10);
        EXPECT_EQ(nested, MessageBox::kNegative);
    });
}

TEST(Window, EscapeAndTheCloseButtonCallTheCloseHandlerOnce) {
    PluginLookAndFeel lookAndFeel(1);
    GuiSession session;
    for (const bool escape : {true, false}) {
        ButtonWindow window(lookAndFeel, 1);
        int calls = 0;
        // The handler has to close the window itself. The count also shows that calling close from
        // inside it does not bring the handler in again.
        window.setCloseHandler([&] {
            ++calls;
            window.close(3);
        });
        if (escape)
            test::scripted::pressKey(juce::KeyPress::escapeKey);
        else
            test::scripted::closeFrame();
        EXPECT_EQ(window.runModal({}), 3);
        EXPECT_EQ(calls, 1);
    }
}

TEST(Window, WithoutACloseHandlerEscapeAndTheCloseButtonLeaveItOpen) {
    PluginLookAndFeel lookAndFeel(1);
    GuiSession session;
    ButtonWindow window(lookAndFeel, 1);
    bool stillOpen = false;
    test::scripted::pressKey(juce::KeyPress::escapeKey);
    test::scripted::closeFrame();
    // Queued behind the key press and the close request, so it sees the state they left. The click
    // then ends the loop, and the result 10 shows that neither of them closed it.
    test::scripted::schedule([&](juce::Component& frame) {
        stillOpen = frame.isVisible() && juce::Component::getCurrentlyModalComponent() == &frame;
        test::scripted::clickButton(0);
    });
    EXPECT_EQ(window.runModal({}), 10);
    EXPECT_TRUE(stillOpen);
}

TEST(Window, DisablesAndOwnsTheHostWindowBeforeTheLoopAndGivesItBackAfter) {
    PluginLookAndFeel lookAndFeel(1);
    test::RecordingOwnerWindows owner;
    test::FreshTrace trace;
    // One pass ends through a button with 10, the other through Escape and the close handler with
    // 3; both ways out must give the host window back.
    for (const int result : {10, 3}) {
        ButtonWindow window(lookAndFeel, 1);
        window.setCloseHandler([&] { window.close(3); });
        test::scripted::schedule([&](juce::Component&) { owner.add("loop"); });
        if (result == 10)
            test::scripted::clickButton(0);
        else
            test::scripted::pressKey(juce::KeyPress::escapeKey);
        EXPECT_EQ(window.runModal({test::hostWindow(), nullptr}), result);
    }
    // Compared in order: the host is disabled and made owner before the loop step, and enabled
    // again before it is brought to the foreground.
    const std::vector<std::string> once{"disable host", "owner host", "loop", "enable host",
                                        "foreground host"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(owner.calls(), twice);

    // Counts only the entering steps with this tag, one for each window run, so two passes make
    // two.
    int shows = 0;
    for (const test::Step& step : trace.steps())
        if (step.tag == "WiSh" && step.kind == TraceEntryKind::kEnter) {
            ++shows;
            EXPECT_NE(test::textOf(*step.event).find("Ty=Me"), std::string::npos)
                << test::textOf(*step.event);
        }
    EXPECT_EQ(shows, 2);
}

TEST(Window, AWindowThatNeverRanTakesItsFrameWithIt) {
    PluginLookAndFeel lookAndFeel(1);
    // A SafePointer turns null when its component is deleted. Without a loop to delete the frame,
    // the window's destructor must do it.
    juce::Component::SafePointer<juce::Component> frame;
    {
        ButtonWindow window(lookAndFeel, 1);
        frame = window.frame();
        ASSERT_NE(frame, nullptr);
    }
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(GuiSession::activeCount(), 0);
}

using WindowTimers = test::ShortWindowTimings;

TEST_F(WindowTimers, TheTraceTimerKeepsAThreadWaitingInAWindowFromLookingStalled) {
    PluginLookAndFeel lookAndFeel(1);
    GuiSession session;
    const ThreadTraceBuffer& buffer = currentThreadTraceBuffer();
    std::int64_t activity = buffer.lastActivity();
    ButtonWindow window(lookAndFeel, 1);
    juce::Timer::callAfterDelay(200, [&] {
        // The variable held the starting time and now becomes the difference. With a touch every
        // 20 ms the last one lies near 180, well above the 100 asked for below; a single touch at
        // the start would leave it near 0.
        activity = buffer.lastActivity() - activity;
        window.close(0);
    });
    window.runModal({});
    EXPECT_GE(activity, 100); // touched while the loop ran, not only when it began
}

TEST_F(WindowTimers, AStallMonitorSeesNoStallWhileAHostCallWaitsInAWindow) {
    PluginLookAndFeel lookAndFeel(1);
    TraceMonitor::Timing timing;
    // The 400 ms wait below is four times this limit: touches 20 ms apart stay under it, while a
    // timer of 100000 ms never fires in time.
    timing.stallLimitMs = 100;
    TraceMonitor monitor(timing);
    // Without the trace timer the same wait is a stall: the check can see one.
    for (const auto& [touchMs, stalled] : {std::pair{20, false}, {100000, true}}) {
        // Set before the window is built; the fixture's destructor puts the saved timings back.
        setWindowTimings({5, touchMs});
        // Starts as the opposite of the expected answer, so a callback that never ran fails the
        // test.
        bool seen = !stalled;
        onThread([&] {
            runTraced(nullptr, [&] {
                ButtonWindow window(lookAndFeel, 1);
                juce::Timer::callAfterDelay(400, [&] {
                    seen = monitor.checkStalledThreads();
                    window.close(0);
                });
                window.runModal({});
            });
        });
        EXPECT_EQ(seen, stalled) << touchMs;
    }
}

} // namespace
} // namespace me
