#pragma once

#include <array>
#include <cstdint>

#include <juce_gui_basics/juce_gui_basics.h>

namespace me {

// The appearance of every plug-in window: fourteen scheme colours spread over the framework's
// colour ids, an embedded typeface serving the default monospaced face, and drawing rules of
// its own. Colours do not depend on the scheme number, which is kept for the owner.
// Construction needs no GUI session.
class PluginLookAndFeel : public juce::LookAndFeel_V4 {
public:
    static constexpr int kSchemeColourCount = 14;

    explicit PluginLookAndFeel(int scheme);
    ~PluginLookAndFeel() override;

    // Stores the number and rebuilds the scheme colours; applyColourScheme spreads them.
    void setScheme(int scheme);
    void applyColourScheme();
    std::uint8_t scheme() const { return scheme_; }

    juce::Colour schemeColour(int index) const;
    juce::Colour outlineColour(bool focused) const;
    juce::Colour backgroundColour(bool selected) const;
    juce::Colour textColour(bool highlighted) const;
    // The colour the renderer draws its marks in.
    std::uint32_t accentColour() const { return schemeColour(6).getARGB(); }

    void loadTypeface();
    const juce::Typeface::Ptr& typeface() const { return typeface_; }

    // Fonts, flags and cursors.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
    juce::Font getLabelFont(juce::Label& label) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    int getAlertBoxWindowFlags() override;
    int getMenuWindowFlags() override;
    juce::MouseCursor getMouseCursorFor(juce::Component& component) override;
    int getAlertWindowButtonHeight() override;
    int getTabButtonOverlap(int tabDepth) override;
    bool areScrollbarButtonsVisible() override;

    // Drawing (look_and_feel_drawing.cpp).
    void drawButtonBackground(juce::Graphics& g, juce::Button& button,
                              const juce::Colour& backgroundColour, bool highlighted,
                              bool down) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted,
                        bool down) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w,
                     float h, bool ticked, bool enabled, bool highlighted, bool down) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;
    void drawLabel(juce::Graphics& g, juce::Label& label) override;
    void fillLabelBackground(juce::Graphics& g, juce::Component& component);
    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert,
                      const juce::Rectangle<int>& textArea, juce::TextLayout& layout) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool separator,
                           bool active, bool highlighted, bool ticked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcut,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                    const juce::String& name) override;
    void drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                               const juce::String& name, int columnId, int width, int height,
                               bool mouseOver, bool mouseDown, int flags) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height,
                               juce::TextEditor& editor) override;
    juce::Rectangle<int> getTooltipBounds(const juce::String& text, juce::Point<int> mouse,
                                          juce::Rectangle<int> parentArea) override;
    void drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height) override;
    int getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth) override;

private:
    juce::TextLayout tooltipLayout(const juce::String& text) const;

    std::uint8_t scheme_ = 0;
    std::array<juce::Colour, kSchemeColourCount> colours_;
    juce::Typeface::Ptr typeface_;
};

// The end of a disabled popup-menu section's name.
const juce::String& disabledSectionSuffix();

// The support page for a subject, in the current language, under the service's base address.
juce::URL supportPageUrl(const juce::String& baseAddress, const juce::String& subject);
bool openSupportPage(const juce::String& baseAddress, const juce::String& subject);

} // namespace me
