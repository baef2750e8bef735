/*
 * Draws label text and, when asked to fit it on one line, cuts it to the width and ends it with a
 * suffix. drawCachedText asks the cache for an entry; a new one has fitted unset, which sends it
 * through the shortening search, and later draws with the same text, font and width reuse the
 * result while the entry lasts. The search repeatedly lays out a candidate, counts the characters
 * that fit and trims.
 */
#include "ui/text_fit_cache.h"

#include "ui/ui_values.h"

namespace me {
namespace {

// Glyphs of the first line whose right edge lies within the width, up to the first that does not.
int glyphsWithin(const juce::TextLayout& layout, float width) {
    if (layout.getNumLines() == 0)
        return 0;
    const juce::TextLayout::Line& line = layout.getLine(0);
    int count = 0;
    for (const juce::TextLayout::Run* run : line.runs)
        for (const juce::TextLayout::Glyph& glyph : run->glyphs) {
            if (glyph.anchor.x + glyph.width > width)
                return count;
            ++count;
        }
    return count;
}

// The characters of the text that those glyphs show. The layout makes no glyphs for spaces
// between words, so they count as fitting wherever the glyphs around them fit.
int charactersWithin(const juce::String& text, const juce::TextLayout& layout, float width) {
    int glyphs = glyphsWithin(layout, width);
    int characters = 0;
    bool started = false;
    for (const juce::juce_wchar c : text) {
        const bool space = juce::CharacterFunctions::isWhitespace(c);
        // Leading spaces use up a glyph each, later ones are free: for "ab cd" with three glyphs
        // fitting, a, b and c take them and the space is added, giving 4.
        if (!(space && started)) {
            if (glyphs == 0)
                break;
            --glyphs;
            started = started || !space;
        }
        ++characters;
    }
    return characters;
}

void shorten(TextFitEntry& entry, const juce::String& text, juce::AttributedString& attributed,
             float width) {
    const juce::String suffix(ui::kFitSuffix);
    const int suffixLength = suffix.length();
    entry.text = text;
    int n = text.length();
    bool first = true;
    // n is the length of entry.text throughout. With 20 characters of which 12 fit, the first pass
    // keeps 11 and adds the three-dot suffix, so n is 14; each further pass drops one more
    // character before the suffix until all n fit or only the suffix is left.
    for (;;) {
        juce::TextLayout layout;
        layout.createLayout(attributed, width * ui::kFitLayoutFactor);
        const int k = charactersWithin(entry.text, layout, width);
        if (k >= n)
            break;
        n = first ? std::max(k - 1, 0) + suffixLength : n - 1;
        first = false;
        entry.text = entry.text.substring(0, n - suffixLength) + suffix;
        attributed.setText(entry.text);
        entry.shortened = true;
        if (n <= suffixLength)
            break;
    }
    entry.fitted = true;
}

} // namespace

TextFitCache::TextFitCache(std::size_t limit) : limit_(limit) {}

juce::String TextFitCache::keyOf(const juce::String& text, const juce::Font& font, int width) {
    const juce::String separator(ui::kFitKeySeparator);
    return text + separator + font.getTypefaceName() + separator +
           juce::String(font.getStyleFlags()) + separator + juce::String(font.getHeight()) +
           separator + juce::String(width);
}

TextFitEntry& TextFitCache::entryFor(const juce::String& text, const juce::Font& font, int width) {
    juce::String key = keyOf(text, font, width);
    if (auto found = entries_.find(key); found != entries_.end())
        return found->second;
    // At the limit the whole map is emptied, which destroys the entries handed out earlier, so a
    // returned reference must not be kept across another entryFor call.
    if (entries_.size() >= limit_)
        entries_.clear();
    return entries_[std::move(key)];
}

const TextFitEntry* TextFitCache::find(const juce::String& text, const juce::Font& font,
                                       int width) const {
    const auto found = entries_.find(keyOf(text, font, width));
    return found == entries_.end() ? nullptr : &found->second;
}

TextFitCache& labelTextCache() {
    static TextFitCache cache(ui::kFitCacheLimit);
    return cache;
}

void drawCachedText(TextFitCache& cache, juce::Graphics& g, juce::Justification justification,
                    const juce::Font& font, const juce::String& text, juce::Colour colour, int x,
                    int y, int width, int height, bool fit) {
    juce::AttributedString attributed(text);
    attributed.setJustification(justification);
    attributed.setColour(colour);
    attributed.setFont(font);
    if (fit) {
        attributed.setWordWrap(juce::AttributedString::none);
        TextFitEntry& entry = cache.entryFor(text, font, width);
        // shorten also leaves its result in attributed, so only an entry found already fitted
        // needs its text copied in.
        if (!entry.fitted)
            shorten(entry, text, attributed, float(width));
        else if (entry.shortened)
            attributed.setText(entry.text);
    }
    juce::TextLayout layout;
    layout.createLayout(attributed, float(width));
    layout.draw(g, juce::Rectangle<int>(x, y, width, height).toFloat());
}

} // namespace me
