/*
 * Asks PluginLookAndFeel directly, without drawing, for its colours, fonts, typefaces and mouse
 * cursors, and at the end checks the address that supportPageUrl builds. The look and feel spreads
 * a scheme of indexed colours over JUCE's colour ids, so the expectations name an index and not a
 * colour value. Only the tests of typefaces and cursors open a GuiSession; the others use the look
 * and feel without one.
 */
#include "ui/gui_session.h"
#include "ui/plugin_look_and_feel.h"
#include "ui/ui_values.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(PluginLookAndFeel, SpreadsTheSchemeOverTheColourIds) {
    PluginLookAndFeel lf(1); // before any GUI session, as global set-up builds it
    const auto c = [&](int i) { return lf.schemeColour(i); };
    // Colour 4 is the base of the derived rows: withAlpha replaces its alpha alone, and
    // darker(0.5f) divides each channel by 1.5, so that 240 would become 160.
    const juce::Colour text = c(4);
    struct Case {
        int id;
        juce::Colour colour;
    };
    // Pairs a JUCE colour id with the colour expected under it; an index changed in the look and
    // feel has to change here too. Ids of one role share an index: 6 serves buttons, slider thumbs
    // and links, 10 the resting outlines, and 11 the outlines of focused controls and the front
    // tab.
    const Case cases[] = {
        {juce::AlertWindow::backgroundColourId, c(0)},
        {juce::AlertWindow::textColourId, c(4)},
        {juce::AlertWindow::outlineColourId, c(10)},
        {juce::ResizableWindow::backgroundColourId, c(0)},
        {juce::DocumentWindow::textColourId, c(4)},
        {juce::Label::textColourId, c(4)},
        {juce::TextEditor::backgroundColourId, c(1)},
        {juce::TextEditor::textColourId, c(4)},
        {juce::TextEditor::highlightColourId, c(8)},
        {juce::TextEditor::highlightedTextColourId, c(9)},
        {juce::TextEditor::outlineColourId, c(10)},
        {juce::TextEditor::focusedOutlineColourId, c(11)},
        {juce::TextEditor::shadowColourId, juce::Colour(0u)},
        {juce::TextButton::buttonColourId, c(6)},
        {juce::TextButton::textColourOffId, c(0)},
        {juce::TextButton::buttonOnColourId, c(6)},
        {juce::TextButton::textColourOnId, c(0)},
        {juce::Slider::thumbColourId, c(6)},
        {juce::Slider::backgroundColourId, text.withAlpha(ui::kSliderAlpha)},
        {juce::Slider::trackColourId, c(4)},
        {juce::Slider::textBoxTextColourId, c(4)},
        {juce::Slider::textBoxBackgroundColourId, c(1)},
        {juce::Slider::textBoxHighlightColourId, c(8)},
        {juce::Slider::textBoxOutlineColourId, c(10)},
        {juce::Slider::rotarySliderFillColourId, c(4)},
        {juce::Slider::rotarySliderOutlineColourId, text.withAlpha(ui::kSliderAlpha)},
        {juce::ToggleButton::textColourId, c(4)},
        {juce::ToggleButton::tickColourId, c(4)},
        {juce::ToggleButton::tickDisabledColourId, text.darker(0.5f)},
        {juce::ComboBox::outlineColourId, c(10)},
        {juce::ComboBox::focusedOutlineColourId, c(11)},
        {juce::ComboBox::buttonColourId, c(1)},
        {juce::ComboBox::arrowColourId, c(4)},
        {juce::ComboBox::backgroundColourId, c(1)},
        {juce::ComboBox::textColourId, c(4)},
        {juce::PopupMenu::backgroundColourId, c(1)},
        {juce::PopupMenu::highlightedBackgroundColourId, c(3)},
        {juce::PopupMenu::headerTextColourId, text.darker(ui::kHeaderDarkening)},
        {juce::PopupMenu::textColourId, c(4)},
        {juce::PopupMenu::highlightedTextColourId, c(5)},
        {juce::GroupComponent::outlineColourId, c(10)},
        {juce::GroupComponent::textColourId, c(4)},
        {juce::TabbedComponent::backgroundColourId, c(0)},
        {juce::TabbedComponent::outlineColourId, c(10)},
        {juce::TabbedButtonBar::frontOutlineColourId, c(11)},
        {juce::TabbedButtonBar::frontTextColourId, c(5)},
        {juce::TabbedButtonBar::tabOutlineColourId, c(10)},
        {juce::TabbedButtonBar::tabTextColourId, c(4)},
        {juce::ListBox::outlineColourId, c(10)},
        {juce::ListBox::backgroundColourId, c(1)},
        {juce::ListBox::textColourId, c(4)},
        {juce::TableHeaderComponent::backgroundColourId, c(1)},
        {juce::TableHeaderComponent::textColourId, c(4)},
        {juce::TableHeaderComponent::highlightColourId, c(2)},
        {juce::TableHeaderComponent::outlineColourId, c(10)},
        {juce::TreeView::backgroundColourId, c(1)},
        {juce::TreeView::linesColourId, c(4)},
        {juce::TreeView::evenItemsColourId, c(4)},
        {juce::TreeView::oddItemsColourId, c(4)},
        {juce::TreeView::selectedItemBackgroundColourId, c(3)},
        {juce::ScrollBar::thumbColourId, c(4)},
        {juce::HyperlinkButton::textColourId, c(6)},
        {juce::FileChooserDialogBox::titleTextColourId, c(4)},
        {juce::FileBrowserComponent::currentPathBoxArrowColourId, c(4)},
        {juce::FileBrowserComponent::currentPathBoxBackgroundColourId, c(1)},
        {juce::FileBrowserComponent::currentPathBoxTextColourId, c(4)},
        {juce::FileBrowserComponent::filenameBoxBackgroundColourId, c(1)},
        {juce::FileBrowserComponent::filenameBoxTextColourId, c(4)},
        {juce::DirectoryContentsDisplayComponent::highlightColourId, c(2)},
        {juce::DirectoryContentsDisplayComponent::highlightedTextColourId, c(5)},
        {juce::DirectoryContentsDisplayComponent::textColourId, c(4)},
    };
    // Pins the number of rows, so that one cannot drop out of the table unnoticed.
    EXPECT_EQ(std::size(cases), 71u);
    // Compares packed ARGB values, so a difference in alpha alone also fails, which matters for
    // the slider rows with their own alpha.
    for (const Case& row : cases)
        EXPECT_EQ(lf.findColour(row.id).getARGB(), row.colour.getARGB())
            << "colour id 0x" << std::hex << row.id;
    // The alpha is zero as well, so the shadow is fully transparent.
    EXPECT_EQ(lf.findColour(juce::TextEditor::shadowColourId).getARGB(), 0u);
    EXPECT_EQ(lf.accentColour(), c(6).getARGB());
}

TEST(PluginLookAndFeel, SchemeNumbersDoNotChangeTheColours) {
    PluginLookAndFeel lf(1);
    std::array<juce::uint32, PluginLookAndFeel::kSchemeColourCount> first{};
    for (int i = 0; i < PluginLookAndFeel::kSchemeColourCount; ++i)
        first[std::size_t(i)] = lf.schemeColour(i).getARGB();
    // The number is kept in 8 bits: 255 still fits, while 300 is stored as 300 - 256 = 44.
    for (int scheme : {0, 2, 255, 300}) {
        lf.setScheme(scheme);
        EXPECT_EQ(lf.scheme(), std::uint8_t(scheme & 0xff));
        for (int i = 0; i < PluginLookAndFeel::kSchemeColourCount; ++i)
            EXPECT_EQ(lf.schemeColour(i).getARGB(), first[std::size_t(i)]) << scheme << " " << i;
    }
    // The flag chooses between the resting outline, colour 10, and the focused one, colour 11, the
    // same pair that the text editor and combo box ids get.
    EXPECT_EQ(lf.outlineColour(false), lf.schemeColour(10));
    EXPECT_EQ(lf.outlineColour(true), lf.schemeColour(11));
}

TEST(PluginLookAndFeel, ServesTheMonospacedPlaceholderWithTheEmbeddedTypeface) {
    GuiSession session;
    PluginLookAndFeel lf(1);
    ASSERT_NE(lf.typeface(), nullptr);
    EXPECT_EQ(lf.typeface()->getName(), "DejaVu Sans Mono");
    // JUCE's default monospaced name is a placeholder and not a real family, so the look and feel
    // can catch it. Comparing pointers shows that the embedded typeface itself comes back, not
    // another one of the same name.
    const juce::Font mono(juce::Font::getDefaultMonospacedFontName(), 14.0f, 0);
    EXPECT_EQ(lf.getTypefaceForFont(mono).get(), lf.typeface().get());
    // A font asked for by a real family name must come through unchanged. DejaVu Serif has to be
    // installed where the test runs, or a substitute with another name would come back.
    const juce::Font serif("DejaVu Serif", 14.0f, 0);
    const auto other = lf.getTypefaceForFont(serif);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getName(), "DejaVu Serif");

    juce::Label label;
    // Only the family is swapped for a label: the height of 17 and the bold style have to survive.
    label.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 17.0f, juce::Font::bold));
    const juce::Font labelFont = lf.getLabelFont(label);
    EXPECT_EQ(labelFont.getTypefaceName(), "DejaVu Sans Mono");
    EXPECT_FLOAT_EQ(labelFont.getHeight(), 17.0f);
    EXPECT_TRUE(labelFont.isBold());
}

TEST(PluginLookAndFeel, ButtonFontsFollowTheButtonHeightAbove28Pixels) {
    PluginLookAndFeel lf(1);
    juce::TextButton button;
    // Up to 28 pixels the font stays at 15; the greater heights get half their value, so 30 gives
    // 15 again and 40 gives 20.
    for (auto [height, font] : {std::pair{20, 15.0f}, {28, 15.0f}, {30, 15.0f}, {40, 20.0f}})
        EXPECT_FLOAT_EQ(lf.getTextButtonFont(button, height).getHeight(), font) << height;
}

TEST(PluginLookAndFeel, EveryComponentShowsTheWaitCursorWhileABusyScopeLives) {
    GuiSession session; // cursors belong to the display of the session they were made in
    PluginLookAndFeel lf(1);
    juce::Component plain;
    juce::TextEditor editor; // has its own cursor
    const auto isWait = [&](juce::Component& c) {
        return lf.getMouseCursorFor(c) == juce::MouseCursor(juce::MouseCursor::WaitCursor);
    };
    EXPECT_FALSE(isWait(plain));
    EXPECT_FALSE(isWait(editor));
    {
        BusyCursorScope busy(true);
        EXPECT_TRUE(isWait(plain));
        // The busy scope wins even over a component that sets its own cursor.
        EXPECT_TRUE(isWait(editor));
    }
    EXPECT_FALSE(isWait(editor));
}

TEST(SupportPage, EscapesTheSubjectAndKeepsRoundBrackets) {
    // The subject travels as a query parameter. A bare & would end it early and a URL cannot hold
    // a space, hence %26 and %20, while round brackets may stay as they are. toString(true) is
    // needed to see the parameters at all.
    const juce::String url =
        supportPageUrl("https://help.example", "Problem report (plug-in) & more").toString(true);
    EXPECT_TRUE(url.startsWith("https://help.example/support/")) << url;
    EXPECT_TRUE(url.endsWith("?subject=Problem%20report%20(plug-in)%20%26%20more")) << url;
}

} // namespace
} // namespace me
