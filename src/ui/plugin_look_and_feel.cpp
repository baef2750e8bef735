/*
 * Builds a fixed palette, spreads it over the framework's colour ids and serves an embedded
 * typeface wherever the default monospaced font is asked for. The constructor fills the palette,
 * then copies it into the ids through a rule table, then loads the font. Helpers that return a
 * single colour read the palette array directly, while components that look up an id see what the
 * last applyColourScheme copied. A missing typeface is tolerated: the font methods then fall back
 * to the framework's behaviour. The free functions at the end supply a localized menu suffix and
 * the support page's URL.
 */
#include "ui/plugin_look_and_feel.h"

#include "assets/embedded_font.h"
#include "messages/windows.h"
#include "runtime/text/language_name.h"
#include "runtime/text/localized_text.h"
#include "ui/gui_session.h"
#include "ui/ui_values.h"

namespace me {
namespace {

using juce::Colour;

// Colour id and the scheme colour it takes; kTransparent and the derived entries are special.
enum class Derived : std::uint8_t { kNone, kSliderAlpha, kDarkenHalf, kHeaderDarkening, kClear };
// One table row. The colour is an index into colours_, not a colour value, and applyColourScheme
// uses it unchecked, so it must stay within 0 to 13 even in a kClear row, which ignores the colour
// found there.
struct ColourIdRule {
    int id;
    int colour;
    Derived derived = Derived::kNone;
};

// In the order they are set; ListBox::outlineColourId comes twice on purpose, as given.
constexpr ColourIdRule kColourIdRules[] = {
    {juce::AlertWindow::backgroundColourId, 0},
    {juce::AlertWindow::textColourId, 4},
    {juce::AlertWindow::outlineColourId, 10},
    {juce::ResizableWindow::backgroundColourId, 0},
    {juce::DocumentWindow::textColourId, 4},
    {juce::Label::textColourId, 4},
    {juce::TextEditor::backgroundColourId, 1},
    {juce::TextEditor::textColourId, 4},
    {juce::TextEditor::highlightColourId, 8},
    {juce::TextEditor::highlightedTextColourId, 9},
    {juce::TextEditor::outlineColourId, 10},
    {juce::TextEditor::focusedOutlineColourId, 11},
    {juce::TextEditor::shadowColourId, 0, Derived::kClear},
    {juce::TextButton::buttonColourId, 6},
    {juce::TextButton::textColourOffId, 0},
    {juce::TextButton::buttonOnColourId, 6},
    {juce::TextButton::textColourOnId, 0},
    {juce::Slider::thumbColourId, 6},
    {juce::Slider::backgroundColourId, 4, Derived::kSliderAlpha},
    {juce::Slider::trackColourId, 4},
    {juce::Slider::textBoxTextColourId, 4},
    {juce::Slider::textBoxBackgroundColourId, 1},
    {juce::Slider::textBoxHighlightColourId, 8},
    {juce::Slider::textBoxOutlineColourId, 10},
    {juce::Slider::rotarySliderFillColourId, 4},
    {juce::Slider::rotarySliderOutlineColourId, 4, Derived::kSliderAlpha},
    {juce::ToggleButton::textColourId, 4},
    {juce::ToggleButton::tickColourId, 4},
    {juce::ToggleButton::tickDisabledColourId, 4, Derived::kDarkenHalf},
    {juce::ComboBox::outlineColourId, 10},
    {juce::ComboBox::focusedOutlineColourId, 11},
    {juce::ComboBox::buttonColourId, 1},
    {juce::ComboBox::arrowColourId, 4},
    {juce::ComboBox::backgroundColourId, 1},
    {juce::ComboBox::textColourId, 4},
    {juce::PopupMenu::backgroundColourId, 1},
    {juce::PopupMenu::highlightedBackgroundColourId, 3},
    {juce::PopupMenu::headerTextColourId, 4, Derived::kHeaderDarkening},
    {juce::PopupMenu::textColourId, 4},
    {juce::PopupMenu::highlightedTextColourId, 5},
    {juce::GroupComponent::outlineColourId, 10},
    {juce::GroupComponent::textColourId, 4},
    {juce::TabbedComponent::backgroundColourId, 0},
    {juce::TabbedComponent::outlineColourId, 10},
    {juce::TabbedButtonBar::frontOutlineColourId, 11},
    {juce::TabbedButtonBar::frontTextColourId, 5},
    {juce::TabbedButtonBar::tabOutlineColourId, 10},
    {juce::TabbedButtonBar::tabTextColourId, 4},
    {juce::ListBox::outlineColourId, 10},
    {juce::ListBox::backgroundColourId, 1},
    {juce::ListBox::outlineColourId, 10},
    {juce::ListBox::textColourId, 4},
    {juce::TableHeaderComponent::backgroundColourId, 1},
    {juce::TableHeaderComponent::textColourId, 4},
    {juce::TableHeaderComponent::highlightColourId, 2},
    {juce::TableHeaderComponent::outlineColourId, 10},
    {juce::TreeView::backgroundColourId, 1},
    {juce::TreeView::linesColourId, 4},
    {juce::TreeView::evenItemsColourId, 4},
    {juce::TreeView::oddItemsColourId, 4},
    {juce::TreeView::selectedItemBackgroundColourId, 3},
    {juce::ScrollBar::thumbColourId, 4},
    {juce::HyperlinkButton::textColourId, 6},
    {juce::FileChooserDialogBox::titleTextColourId, 4},
    {juce::FileBrowserComponent::currentPathBoxArrowColourId, 4},
    {juce::FileBrowserComponent::currentPathBoxBackgroundColourId, 1},
    {juce::FileBrowserComponent::currentPathBoxTextColourId, 4},
    {juce::FileBrowserComponent::filenameBoxBackgroundColourId, 1},
    {juce::FileBrowserComponent::filenameBoxTextColourId, 4},
    {juce::DirectoryContentsDisplayComponent::highlightColourId, 2},
    {juce::DirectoryContentsDisplayComponent::highlightedTextColourId, 5},
    {juce::DirectoryContentsDisplayComponent::textColourId, 4},
};

// Matches on the typeface name alone, whatever the height or style. The framework's default
// monospaced name is a placeholder, so a font that names a real monospaced family does not match.
bool isMonospacedPlaceholder(const juce::Font& font) {
    return font.getTypefaceName() == juce::Font::getDefaultMonospacedFontName();
}

} // namespace

PluginLookAndFeel::PluginLookAndFeel(int scheme) {
    setScheme(scheme);
    // Needs the palette from setScheme; before that the array holds only default-constructed,
    // transparent colours.
    applyColourScheme();
    loadTypeface();
}

PluginLookAndFeel::~PluginLookAndFeel() = default;

void PluginLookAndFeel::setScheme(int scheme) {
    // Keeps the low eight bits: 256 becomes 0 and -1 becomes 255.
    scheme_ = std::uint8_t(scheme & 0xff);
    const Colour field(ui::kFieldColour), text(ui::kTextColour);
    // Positions matter: the rule table and the colour getters refer to entries by number, such as
    // 4 for text and 10 for the outline. Inserting an entry would shift every later one. The
    // selection colour fills 3, 8 and 12, so those roles can be changed separately.
    colours_ = {Colour(ui::kWindowColour),
                field,
                field.brighter(ui::kBrightening),
                Colour(ui::kSelectionColour),
                text,
                text.brighter(ui::kBrightening),
                Colour(ui::kAccentColour),
                Colour(ui::kPressedColour),
                Colour(ui::kSelectionColour),
                text,
                Colour(ui::kOutlineColour),
                Colour(ui::kFocusOutlineColour),
                Colour(ui::kSelectionColour),
                Colour(ui::kSpareColour)};
}

// Walks the table from top to bottom; setColour replaces an earlier value, so the last row for an
// id decides.
void PluginLookAndFeel::applyColourScheme() {
    for (const ColourIdRule& rule : kColourIdRules) {
        const Colour base = colours_[std::size_t(rule.colour)];
        switch (rule.derived) {
        case Derived::kNone:
            setColour(rule.id, base);
            break;
        case Derived::kSliderAlpha:
            // Replaces the alpha and keeps the red, green and blue of the base colour.
            setColour(rule.id, base.withAlpha(ui::kSliderAlpha));
            break;
        case Derived::kDarkenHalf:
            // The framework divides each channel by 1 + amount, so 0.5 leaves two thirds of the
            // brightness, not half: 255 becomes about 170. Alpha is kept.
            setColour(rule.id, base.darker(0.5f));
            break;
        case Derived::kHeaderDarkening:
            setColour(rule.id, base.darker(ui::kHeaderDarkening));
            break;
        case Derived::kClear:
            // Zero is fully transparent black, so the text editor's shadow is not visible.
            setColour(rule.id, Colour(0u));
            break;
        }
    }
}

// Out-of-range indices take the nearest end: -1 gives entry 0 and 14 gives entry 13.
juce::Colour PluginLookAndFeel::schemeColour(int index) const {
    return colours_[std::size_t(std::clamp(index, 0, kSchemeColourCount - 1))];
}

// Uses the same two entries that the rule table gives to text editor and combo box outlines, so
// custom drawing matches the framework's.
juce::Colour PluginLookAndFeel::outlineColour(bool focused) const {
    return schemeColour(focused ? 11 : 10);
}

juce::Colour PluginLookAndFeel::backgroundColour(bool selected) const {
    return schemeColour(selected ? 3 : 1);
}

juce::Colour PluginLookAndFeel::textColour(bool highlighted) const {
    return schemeColour(highlighted ? 5 : 4);
}

// Creates the typeface from the font data in memory, so the font need not be installed on the
// system. A null result is kept and checked wherever typeface_ is used.
void PluginLookAndFeel::loadTypeface() {
    typeface_ = juce::Typeface::createSystemTypefaceFor(assets::kEmbeddedFont,
                                                        sizeof(assets::kEmbeddedFont));
    // Makes default sans-serif text use the embedded face too; if loading failed, the framework's
    // own default name stays.
    if (typeface_ != nullptr)
        setDefaultSansSerifTypefaceName(typeface_->getName());
    // A factor of 1 stops fitted text from being squeezed horizontally by default. The setting is
    // static in juce::Font, so it reaches the whole process and not just this object.
    juce::Font::setDefaultMinimumHorizontalScaleFactor(1.0f);
}

// Hands out the loaded typeface itself for the placeholder name, without a lookup by name; other
// fonts take the base class's route.
juce::Typeface::Ptr PluginLookAndFeel::getTypefaceForFont(const juce::Font& font) {
    if (typeface_ != nullptr && isMonospacedPlaceholder(font))
        return typeface_;
    return LookAndFeel_V4::getTypefaceForFont(font);
}

// Swaps the placeholder name for the embedded face's name but keeps the label's height and style
// flags. Other fonts come back unchanged.
juce::Font PluginLookAndFeel::getLabelFont(juce::Label& label) {
    juce::Font font = label.getFont();
    if (typeface_ != nullptr && isMonospacedPlaceholder(font))
        return juce::Font(typeface_->getName(), font.getHeight(), font.getStyleFlags());
    return font;
}

juce::Font PluginLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight) {
    // Up to 28 pixels the text height is fixed at 15; above that it is half the button, so a
    // 40-pixel button gets 20.
    return juce::Font(buttonHeight > 28 ? float(buttonHeight) * 0.5f : 15.0f);
}

int PluginLookAndFeel::getAlertBoxWindowFlags() {
    return LookAndFeel_V4::getAlertBoxWindowFlags() | juce::ComponentPeer::windowHasTitleBar |
           juce::ComponentPeer::windowHasCloseButton;
}

// Clears only the drop-shadow bit and leaves the base class's other menu flags alone.
int PluginLookAndFeel::getMenuWindowFlags() {
    return LookAndFeel_V4::getMenuWindowFlags() & ~juce::ComponentPeer::windowHasDropShadow;
}

juce::MouseCursor PluginLookAndFeel::getMouseCursorFor(juce::Component& component) {
    // While the busy state lasts, the wait cursor overrides the cursor of whichever component is
    // asked about.
    if (BusyCursorScope::isBusy())
        return juce::MouseCursor::WaitCursor;
    return component.getMouseCursor();
}

int PluginLookAndFeel::getAlertWindowButtonHeight() {
    return ui::kAlertButtonHeight;
}

int PluginLookAndFeel::getTabButtonOverlap(int) {
    return ui::kTabButtonOverlap;
}

bool PluginLookAndFeel::areScrollbarButtonsVisible() {
    return false;
}

const juce::String& disabledSectionSuffix() {
    // Resolved on the first call and then kept, so later calls return the same string even if the
    // text would now resolve differently. The reference stays valid until static destruction.
    static const juce::String suffix =
        juce::String::fromUTF8(LocalizedText(msg::kDisabledSectionSuffix).text().c_str());
    return suffix;
}

juce::URL supportPageUrl(const juce::String& baseAddress, const juce::String& subject) {
    // Escaping as a parameter keeps characters such as & from splitting the query, while round
    // brackets stay as they are: "A&B (1)" becomes "A%26B%20(1)".
    const juce::String escaped = juce::URL::addEscapeChars(subject, true, true);
    // The base address should come without a trailing slash, since one is added here.
    return juce::URL(baseAddress + "/support/" +
                     juce::String::fromUTF8(currentLanguageName().c_str()) + "?subject=" + escaped);
}

// True means that the browser launch was accepted, not that the page loaded.
bool openSupportPage(const juce::String& baseAddress, const juce::String& subject) {
    return supportPageUrl(baseAddress, subject).launchInDefaultBrowser();
}

} // namespace me
