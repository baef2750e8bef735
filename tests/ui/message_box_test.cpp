/*
 * Runs real modal message boxes and answers them by script. runModal blocks, so a test first
 * schedules its step, which then runs inside the modal loop, acts on the box and gets it closed;
 * without that, runModal would go on waiting. What a step sees goes into locals captured by
 * reference and is checked after runModal has returned.
 */
#include "gui_test_support.h"
#include "ui/message_box.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

namespace me {
namespace {

class MessageBoxes : public test::ShortWindowTimings {
protected:
    // Presses the key once the focus timer has given a button the focus.
    static void pressKeyOnButton(int keyCode) {
        // Without a focused button the cast yields null, and the whole step is scheduled again 5
        // ms later, which gives it a current frame. The key code is captured by value because this
        // call has returned by then.
        test::scripted::schedule([keyCode](juce::Component& frame) {
            if (dynamic_cast<juce::Button*>(juce::Component::getCurrentlyFocusedComponent()))
                test::scripted::sendKey(frame, juce::KeyPress(keyCode));
            else
                juce::Timer::callAfterDelay(5, [keyCode] { pressKeyOnButton(keyCode); });
        });
    }
    static int focusedIndex(MessageBox& box) {
        return box.buttonIndex(juce::Component::getCurrentlyFocusedComponent());
    }

    GuiSession session;
    PluginLookAndFeel lookAndFeel{1};
};

TEST_F(MessageBoxes, EachPresetButtonClosesWithItsResult) {
    struct Case {
        const char* name;
        void (*add)(MessageBox&);
        // Entry i is the result of button i, so the length also fixes the expected number of
        // buttons.
        std::vector<int> results;
    };
    const Case cases[] = {
        {"acknowledge", [](MessageBox& b) { b.addAcknowledgeButton(0); }, {0}},
        {"affirmative", [](MessageBox& b) { b.addAffirmativeButton(1); }, {1}},
        {"negative", [](MessageBox& b) { b.addNegativeButton(2); }, {2}},
        {"cancel", [](MessageBox& b) { b.addCancelButton(3); }, {3}},
        {"acknowledge, cancel", [](MessageBox& b) { b.addAcknowledgeCancelButtons(0); }, {0, 3}},
        {"yes, no", [](MessageBox& b) { b.addAffirmativeNegativeButtons(1); }, {1, 2}},
        {"three", [](MessageBox& b) { b.addThreeButtons(1); }, {1, 2, 3}},
    };
    // One click ends a box, so each button gets a box of its own: the three-button case runs three
    // times, all cases together 11 times.
    for (const Case& c : cases)
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            MessageBox box(lookAndFeel, "Title", "Message", 9);
            c.add(box);
            ASSERT_EQ(box.buttonCount(), int(c.results.size())) << c.name;
            test::scripted::clickButton(int(i));
            EXPECT_EQ(box.runModal({}), c.results[i]) << c.name << " button " << i;
        }
}

TEST_F(MessageBoxes, TheFrameGivesTheCloseResultNotTheDefaultButtons) {
    for (const bool escape : {true, false}) {
        MessageBox box(lookAndFeel, "Title", "Message", 5);
        // Escape is pressed only once this button has the focus, so a 5 shows that the button did
        // not answer it.
        box.addAffirmativeButton(MessageBox::kAffirmative, MessageBox::kConfirmKey);
        if (escape)
            pressKeyOnButton(juce::KeyPress::escapeKey);
        else
            test::scripted::closeFrame();
        EXPECT_EQ(box.runModal({}), 5) << (escape ? "escape" : "close button");
    }
}

TEST_F(MessageBoxes, WithoutButtonsOneAcknowledgeButtonAnswersBothKeys) {
    for (const int key : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey}) {
        // runModal supplies the button when there is none, hence the count of 1 afterwards. A
        // result of 9 would mean that the key had closed the frame instead.
        MessageBox box(lookAndFeel, "Title", "Message", 9);
        pressKeyOnButton(key);
        EXPECT_EQ(box.runModal({}), MessageBox::kAcknowledge) << key;
        EXPECT_EQ(box.buttonCount(), 1);
    }
}

TEST_F(MessageBoxes, AFourthButtonIsIgnored) {
    MessageBox box(lookAndFeel, "Title", "Message", 0);
    box.addThreeButtons(1);
    // Must change neither the number of buttons nor the default that addThreeButtons left.
    box.addButton("Fourth", 4, true);
    EXPECT_EQ(box.buttonCount(), 3);
    EXPECT_EQ(box.defaultButton(), 0);
}

TEST_F(MessageBoxes, PreviousAndNextWrapOverTheButtonsAndNeedTwo) {
    struct Case {
        int buttons;
        std::vector<int> afterLeftRightRight; // focused index after each key
    };
    // From button 0 of three, previous wraps to 2, next wraps back to 0 and the second next goes
    // on to 1. With a single button the focus stays where it is.
    for (const Case& c : {Case{3, {2, 0, 1}}, Case{2, {1, 0, 1}}, Case{1, {0, 0, 0}}}) {
        MessageBox box(lookAndFeel, "Title", "Message", 0);
        for (int i = 0; i < c.buttons; ++i)
            box.addButton(juce::String(i), i, i == 0);
        std::vector<int> seen;
        test::scripted::schedule([&](juce::Component& frame) {
            // Sets a known start, whether or not the focus timer has fired yet.
            box.button(0).grabKeyboardFocus();
            for (const int key :
                 {MessageBox::kPreviousKey, MessageBox::kNextKey, MessageBox::kNextKey}) {
                test::scripted::sendKey(frame, juce::KeyPress(key));
                seen.push_back(focusedIndex(box));
            }
            box.close(0);
        });
        box.runModal({});
        EXPECT_EQ(seen, c.afterLeftRightRight) << c.buttons << " buttons";
    }
}

TEST_F(MessageBoxes, ATallTextScrollsInAFrameAndAShortOneShowsPlain) {
    juce::StringArray lines;
    for (int i = 1; i <= 200; ++i)
        lines.add("Line " + juce::String(i) + " of a long message");
    struct Case {
        juce::String text;
        bool scrolls;
    };
    for (const Case& c : {Case{lines.joinIntoString("\n"), true}, Case{"Short", false}}) {
        MessageBox box(lookAndFeel, "Title", c.text, 0);
        // Each flag starts at the opposite of what is expected, so a step that did not run fails
        // the test.
        bool scrolling = !c.scrolls, vertical = !c.scrolls, labelInView = c.scrolls;
        test::scripted::schedule([&](juce::Component&) {
            MessageTextView& view = box.textView();
            scrolling = view.isScrolling();
            // isVerticalScrollBarShown only tells that the bar is permitted; whether it is
            // displayed comes from the bar's own visibility.
            vertical = view.viewport().isVisible() && view.viewport().isVerticalScrollBarShown() &&
                       view.viewport().getVerticalScrollBar().isVisible();
            // A plain label sits directly in the view; a scrolling one has another parent.
            labelInView = view.label().getParentComponent() == &view;
            box.close(0);
        });
        box.runModal({});
        EXPECT_EQ(scrolling, c.scrolls);
        EXPECT_EQ(vertical, c.scrolls);
        EXPECT_EQ(labelInView, !c.scrolls);
    }
}

TEST_F(MessageBoxes, ThreeButtonsNeed280PixelsBesideAShortText) {
    MessageBox box(lookAndFeel, "Title", "Short", 0);
    box.addThreeButtons(1);
    int width = 0, firstButtonX = -1;
    test::scripted::schedule([&](juce::Component&) {
        width = box.getWidth();
        firstButtonX = box.button(0).getX();
        box.close(0);
    });
    box.runModal({});
    // The buttons set the width here: 280 pixels for them and 24 more around.
    EXPECT_EQ(width, 304);
    EXPECT_EQ(firstButtonX, 0);
}

TEST_F(MessageBoxes, Screenshots) {
    juce::StringArray lines;
    for (int i = 1; i <= 60; ++i)
        lines.add("Step " + juce::String(i) + ": the device did not answer in time.");
    struct Shot {
        const char* name;
        juce::String text;
        int buttons;
    };
    const Shot shots[] = {
        {"message_box_1_button", "The report was sent. Thank you.", 1},
        {"message_box_2_buttons", "Use the GPU for rendering from now on?", 2},
        {"message_box_3_buttons", "The settings changed. Keep them for the next project?", 3},
        {"message_box_scrolling", lines.joinIntoString("\n"), 1},
    };
    for (const Shot& shot : shots) {
        MessageBox box(lookAndFeel, "Module effect", shot.text, 0);
        // For one button nothing is added, since runModal supplies it.
        if (shot.buttons == 2)
            box.addAffirmativeNegativeButtons(1);
        else if (shot.buttons == 3)
            box.addThreeButtons(1);
        test::scripted::schedule([&](juce::Component&) {
            // Gives the window 60 ms to paint before the picture is taken. shot and box are still
            // alive then, because runModal returns only after the close that follows.
            juce::Timer::callAfterDelay(60, [&] {
                test::writeScreenshot(*box.frame(), shot.name);
                box.close(0);
            });
        });
        box.runModal({});
    }
}

} // namespace
} // namespace me
