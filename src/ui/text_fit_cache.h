#pragma once

#include <cstddef>
#include <map>

#include <juce_graphics/juce_graphics.h>

namespace me {

// What the shortening search found for one text, font and width.
struct TextFitEntry {
    bool fitted = false;
    bool shortened = false;
    juce::String text; // the shortened text, when shortened
};

// Shortened one-line texts by text, font and width, so a repaint costs one lookup and one
// layout. Keyed by the whole composite text, so texts never share an entry; cleared when it
// reaches its limit. Used on the message thread only.
class TextFitCache {
public:
    explicit TextFitCache(std::size_t limit);

    TextFitEntry& entryFor(const juce::String& text, const juce::Font& font, int width);
    const TextFitEntry* find(const juce::String& text, const juce::Font& font, int width) const;
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

private:
    static juce::String keyOf(const juce::String& text, const juce::Font& font, int width);

    std::size_t limit_;
    std::map<juce::String, TextFitEntry> entries_;
};

// The process's cache of label texts.
TextFitCache& labelTextCache();

// Draws the text in the area; with fit, on one line, shortened through the cache to the
// width with a suffix when it is too wide. Without fit it wraps by word.
void drawCachedText(TextFitCache& cache, juce::Graphics& g, juce::Justification justification,
                    const juce::Font& font, const juce::String& text, juce::Colour colour, int x,
                    int y, int width, int height, bool fit);

} // namespace me
