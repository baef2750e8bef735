/*
 * Runs a two-button window modally with and without a focus target and checks, from inside the
 * loop, whether the text editor has the keyboard focus.
 */
#include "ui_fixtures.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using test::ButtonWindow;

using WindowFocus = test::ShortWindowTimings;

TEST_F(WindowFocus, TheFocusTimerRunsOnlyWithAFocusTargetAndGivesItTheFocus) {
    PluginLookAndFeel lookAndFeel(1);
    GuiSession session;
    for (const bool withTarget : {true, false}) {
        ButtonWindow window(lookAndFeel, 2);
        juce::TextEditor editor;
        editor.setBounds(10, 40, 100, 20);
        window.addAndMakeVisible(editor);
        if (withTarget)
            window.setFocusTarget(&editor);
        bool focused = false;
        // At 150 ms the fixture's 5 and 20 ms timings have long passed, so a running timer has had
        // its turn.
        juce::Timer::callAfterDelay(150, [&] {
            focused = editor.hasKeyboardFocus(false);
            window.close(0);
        });
        window.runModal({});
        EXPECT_EQ(focused, withTarget);
    }
}

} // namespace
} // namespace me
