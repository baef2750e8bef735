#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace me {

class PluginLookAndFeel;

// An attributed text in the look-and-feel's text colour, measured by laying it out.
class StyledText {
public:
    struct Size {
        int width = 0;
        int height = 0;
    };

    explicit StyledText(PluginLookAndFeel& lookAndFeel);

    void setFont(const juce::Font& font) { font_ = font; }
    void append(const juce::String& text, bool bold, bool italic, float sizeFactor);
    void clear();

    Size measure(int width);
    // At the widest, then narrower when the text comes out wider than the ratio allows.
    Size measureBalanced(int minimumWidth, int maximumWidth, float maximumRatio);
    // At the width, then at the narrower one when the text is taller than allowed.
    Size measureWithin(int width, int narrowerWidth, int maximumHeight);
    void draw(juce::Graphics& g, int x, int y) const;
    int firstBaseline() const;

private:
    PluginLookAndFeel& lookAndFeel_;
    juce::AttributedString text_;
    juce::TextLayout layout_;
    juce::Font font_;
};

} // namespace me
