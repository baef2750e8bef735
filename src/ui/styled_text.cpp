/*
 * Builds a text from styled pieces, lays it out and reports the room it needs. Each measuring call
 * replaces the stored layout, and draw and firstBaseline read that layout, so append comes first,
 * then a measurement, then drawing.
 */
#include "ui/styled_text.h"

#include "ui/plugin_look_and_feel.h"
#include "ui/ui_values.h"

#include <cmath>

namespace me {

StyledText::StyledText(PluginLookAndFeel& lookAndFeel)
    : lookAndFeel_(lookAndFeel), font_(juce::Label().getFont()) {
    clear();
}

void StyledText::append(const juce::String& text, bool bold, bool italic, float sizeFactor) {
    juce::Font font = font_;
    if (bold)
        font = font.boldened();
    if (italic)
        font = font.italicised();
    if (sizeFactor != 1.0f)
        font.setHeight(font.getHeight() * sizeFactor);
    text_.append(text, font, lookAndFeel_.schemeColour(4));
}

void StyledText::clear() {
    text_.clear();
    text_.setJustification(juce::Justification::topLeft);
}

// The size is padded beyond the bare layout and rounded up: a layout of 101 by 41 gives 107 by 46.
StyledText::Size StyledText::measure(int width) {
    layout_.createLayout(text_, float(width));
    return {int(std::ceil(layout_.getWidth() * ui::kMeasureFactor)),
            int(std::ceil(layout_.getHeight() * 1.1f))};
}

StyledText::Size StyledText::measureBalanced(int minimumWidth, int maximumWidth,
                                             float maximumRatio) {
    Size size = measure(maximumWidth);
    if (size.height > 0) {
        const float ratio = float(size.width) / float(size.height);
        // A text of 600 by 20 has ratio 30; with a limit of 10 it is laid out again at 600 * 10 /
        // 30 = 200, or at minimumWidth if that is larger.
        if (ratio > maximumRatio)
            size = measure(std::max(minimumWidth, int(float(size.width) * maximumRatio / ratio)));
    }
    return size;
}

StyledText::Size StyledText::measureWithin(int width, int narrowerWidth, int maximumHeight) {
    Size size = measure(width);
    // The second result may still be taller than maximumHeight.
    if (size.height > maximumHeight && narrowerWidth != width)
        size = measure(narrowerWidth);
    return size;
}

void StyledText::draw(juce::Graphics& g, int x, int y) const {
    layout_.draw(
        g, juce::Rectangle<float>(float(x), float(y), layout_.getWidth(), layout_.getHeight()));
}

int StyledText::firstBaseline() const {
    if (layout_.getNumLines() == 0)
        return 0;
    return int(layout_.getLine(0).lineOrigin.y);
}

} // namespace me
