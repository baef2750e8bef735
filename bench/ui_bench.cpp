/*
 * Compares two ways of drawing one shortened label into an off-screen image. Every iteration first
 * lays out and draws the fitted text directly, then draws the full text through the cache, with
 * clock readings around each half. The two sums become the microsecond and ratio counters, while
 * the benchmark's own reported time covers both halves together.
 */
#include "ui/gui_session.h"
#include "ui/plugin_look_and_feel.h"
#include "ui/text_fit_cache.h"

#include <benchmark/benchmark.h>
#include <chrono>

namespace me {
namespace {

using Clock = std::chrono::steady_clock;

// A repaint of a shortened label through the cache against the floor: laying out and drawing
// the already fitted text directly. Goal: ratio at most 1.5.
void BM_CachedLabelAgainstDirectLayout(benchmark::State& state) {
    GuiSession session;
    PluginLookAndFeel lookAndFeel(1);
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 15.0f, 0);
    const juce::String text = "A label whose text is far too long for the place it has";
    constexpr int kWidth = 140, kHeight = 24;
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    juce::Graphics g(image);
    TextFitCache cache(64);
    const auto colour = juce::Colours::white;
    drawCachedText(cache, g, juce::Justification::centredLeft, font, text, colour, 0, 0, kWidth,
                   kHeight, true); // the first draw runs the search
    // Read after the first draw, with the same text, font and width, so the direct half lays out
    // the shortened string and pays for no search.
    const juce::String fitted = cache.find(text, font, kWidth)->text;

    Clock::duration direct{}, cached{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        juce::AttributedString attributed(fitted);
        attributed.setJustification(juce::Justification::centredLeft);
        attributed.setColour(colour);
        attributed.setFont(font);
        attributed.setWordWrap(juce::AttributedString::none);
        juce::TextLayout layout;
        layout.createLayout(attributed, float(kWidth));
        layout.draw(g, juce::Rectangle<float>(0, 0, kWidth, kHeight));
        const auto t1 = Clock::now();
        drawCachedText(cache, g, juce::Justification::centredLeft, font, text, colour, 0, 0, kWidth,
                       kHeight, true);
        // t1 ends the direct half and starts the cached one, so both halves carry about the same
        // clock overhead.
        const auto t2 = Clock::now();
        direct += t1 - t0;
        cached += t2 - t1;
    }
    const double n = double(state.iterations());
    state.counters["direct_us"] = std::chrono::duration<double, std::micro>(direct).count() / n;
    state.counters["cached_us"] = std::chrono::duration<double, std::micro>(cached).count() / n;
    // Total over total, so the iteration count cancels out: 300 us cached against 200 us direct
    // gives 1.5, exactly the goal.
    state.counters["ratio"] = double(cached.count()) / double(direct.count());
    state.counters["goal"] = 1.5;
}
BENCHMARK(BM_CachedLabelAgainstDirectLayout);

} // namespace
} // namespace me
