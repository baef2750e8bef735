/*
 * Draws real controls in a desktop window and measures the pixels of a snapshot, so the result of
 * the drawing is tested and not the colours handed to it. The fixture builds a session, a look and
 * feel and a Panel. A test moves the keyboard focus, takes a snapshot and compares it with scheme
 * colours. The focus has to be set before the snapshot, since it decides which outline is drawn.
 */
#include "gui_test_support.h"
#include "ui/gui_session.h"
#include "ui/plugin_look_and_feel.h"

#include <gtest/gtest.h>

namespace me {
namespace {

// How far a pixel has gone from the background towards the outline colour (0..1).
float coverage(juce::Colour pixel, juce::Colour background, juce::Colour outline) {
    // Uses the channel in which the two colours differ most, where rounding weighs least. With a
    // background of 40, an outline of 200 and a pixel of 120 it gives (120 - 40) / 160 = 0.5.
    // Equal colours never pass the test on spread, so nothing is divided by zero and the result is
    // 0.
    float best = 0.0f, spread = 0.0f;
    for (auto channel : {&juce::Colour::getRed, &juce::Colour::getGreen, &juce::Colour::getBlue}) {
        const float d = float((outline.*channel)()) - float((background.*channel)());
        if (std::abs(d) > spread) {
            spread = std::abs(d);
            best = (float((pixel.*channel)()) - float((background.*channel)())) / d;
        }
    }
    return std::clamp(best, 0.0f, 1.0f);
}

// The outline's width on a row, measured inwards from x over a few pixels.
float outlineWidth(const juce::Image& image, int x, int y, juce::Colour background,
                   juce::Colour outline) {
    // Starts one pixel outside the edge. A full pixel adds 1 and a partly covered one its share,
    // so a 2-pixel stroke centred half a pixel inside the edge, with its outer half pixel clipped,
    // gives 1 + 0.5 = 1.5.
    float sum = 0.0f;
    for (int i = -1; i < 4; ++i)
        sum += coverage(image.getPixelAt(x + i, y), background, outline);
    return sum;
}

// Alpha is left out; the tolerance takes up rounding from blending.
bool near(juce::Colour a, juce::Colour b, int tolerance = 3) {
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// A desktop window of controls on colour 1, so each outline shows against one background.
class Panel : public juce::Component {
public:
    explicit Panel(PluginLookAndFeel& lf) : lf_(lf) {
        setLookAndFeel(&lf_);
        combo.addItem("Medium", 1);
        combo.setSelectedId(1);
        tick.setButtonText("Tick box");
        tick.setToggleState(true, juce::dontSendNotification);
        editor.setText("Text editor");
        toggledOff.setButtonText("Disabled, on");
        toggledOff.setToggleState(true, juce::dontSendNotification);
        toggledOff.setEnabled(false);
        toggledOn.setButtonText("Enabled, on");
        toggledOn.setToggleState(true, juce::dontSendNotification);
        plain.setButtonText("Button");
        label.setText("A label whose text is far too long for it", juce::dontSendNotification);
        group.setText("Group");
        for (juce::Component* c : std::initializer_list<juce::Component*>{
                 &group, &editor, &combo, &tick, &toggledOff, &toggledOn, &plain, &label})
            addAndMakeVisible(c);
        group.setBounds(8, 4, 304, 200);
        editor.setBounds(20, 24, 130, 24);
        combo.setBounds(170, 24, 130, 24);
        tick.setBounds(20, 60, 130, 24);
        label.setBounds(170, 60, 130, 24);
        toggledOff.setBounds(20, 100, 130, 24);
        toggledOn.setBounds(170, 100, 130, 24);
        plain.setBounds(20, 140, 130, 24);
        setSize(320, 212);
        // The window must be on the desktop and visible before a control in it can take the
        // keyboard focus.
        addToDesktop(0);
        setVisible(true);
    }
    // Detaches the look and feel while it still exists; JUCE expects that no component uses one
    // when it is destroyed.
    ~Panel() override { setLookAndFeel(nullptr); }
    void paint(juce::Graphics& g) override { g.fillAll(lf_.schemeColour(1)); }

    // The focus change and the repaints it causes need the message loop, so it runs for 30 ms
    // before the caller takes a snapshot.
    void focus(juce::Component& c) {
        c.grabKeyboardFocus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    }

    juce::TextEditor editor;
    juce::ComboBox combo;
    juce::ToggleButton tick;
    // Both toggled buttons are on; toggledOff is the disabled one.
    juce::TextButton toggledOff, toggledOn, plain;
    juce::Label label;
    juce::GroupComponent group;

private:
    PluginLookAndFeel& lf_;
};

class Drawing : public ::testing::Test {
protected:
    Drawing() { juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread(); }
    // The order matters: the session starts the framework before the panel opens a window, and at
    // the end the panel goes before the look and feel it refers to.
    GuiSession session;
    PluginLookAndFeel lf{1};
    Panel panel{lf};
};

TEST_F(Drawing, UnfocusedControlsHaveTheThickOutlineAndFocusedOnesTheThinOne) {
    const juce::Colour background = lf.schemeColour(1);
    struct Probe {
        const char* name;
        juce::Component* control;
        int x, y;    // a point on the control's left edge, in the panel
        float thick; // the visible part of the 2-pixel outline
    };
    panel.tick.setToggleState(false, juce::dontSendNotification); // no tick near the edge
    const int tickLeft = panel.tick.getX() + 4;                   // the box starts 4 pixels in
    const Probe probes[] = {
        {"text editor", &panel.editor, panel.editor.getX(), panel.editor.getBounds().getCentreY(),
         2.0f},
        // Stroked on the half-pixel line at the edge: half a pixel of it lies outside.
        {"combo box", &panel.combo, panel.combo.getX(), panel.combo.getBounds().getCentreY(), 1.5f},
        {"tick box", &panel.tick, tickLeft, panel.tick.getBounds().getCentreY(), 2.0f},
    };
    for (const Probe& p : probes) {
        // Parks the focus on a control that is not probed, so that the first snapshot shows the
        // probed one unfocused.
        panel.focus(panel.plain);
        const juce::Image unfocused = test::snapshotOf(panel);
        EXPECT_NEAR(outlineWidth(unfocused, p.x, p.y, background, lf.schemeColour(10)), p.thick,
                    0.2f)
            << p.name;
        panel.focus(*p.control);
        // The argument true also accepts focus held by a child of the control.
        ASSERT_TRUE(p.control->hasKeyboardFocus(true)) << p.name;
        const juce::Image focused = test::snapshotOf(panel);
        EXPECT_NEAR(outlineWidth(focused, p.x, p.y, background, lf.schemeColour(11)), 1.0f, 0.2f)
            << p.name;
    }
}

TEST_F(Drawing, AToggledOnDisabledButtonUsesTheInactiveColoursAtHalfAlpha) {
    panel.focus(panel.plain);
    const juce::Image image = test::snapshotOf(panel);
    const juce::Colour background = lf.schemeColour(1);
    // Face pixels between the rounded end and the text.
    const auto facePixel = [&](const juce::Component& b) {
        return image.getPixelAt(b.getX() + 14, b.getY() + 4);
    };
    // Half alpha puts the face midway to the background: 100 over 40 gives about 70.
    EXPECT_TRUE(near(facePixel(panel.toggledOff),
                     background.overlaidWith(lf.schemeColour(0).withMultipliedAlpha(0.5f))))
        << facePixel(panel.toggledOff).toDisplayString(true);
    EXPECT_TRUE(near(facePixel(panel.toggledOn), lf.schemeColour(7)));
    EXPECT_TRUE(near(facePixel(panel.plain), lf.schemeColour(6))); // focused, at rest
}

TEST_F(Drawing, PanelOfDrawnControls) {
    panel.focus(panel.editor);
    const std::string path = test::writeScreenshot(panel, "drawn_controls");
    EXPECT_TRUE(juce::File(path).existsAsFile());
}

} // namespace
} // namespace me
