/*
 * Builds the frame shown after a problem report. drawInformationScreen paints a background whose
 * brightness follows the render time, then lays out the report's facts as lines of a character
 * grid and has TextGrid draw them centred on top. Lines that may outgrow the grid's width go
 * through addFitted, which breaks them until they fit. Nothing is kept here between calls: the
 * pulse depends only on the facts passed in.
 */
#include "effects/screens/information_screen.h"

#include "effects/cpu/cpu_drawing.h"
#include "effects/render_constants.h"
#include "effects/text/text_grid.h"
#include "effects/text/word_split.h"
#include "messages/screens.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"

#include <cmath>
#include <numbers>

namespace me {
namespace {

ColorF background(const InformationScreenFacts& facts) {
    constexpr float kPi = std::numbers::pi_v<float>;
    // With a time scale of 0 the phase stays at 0.5, where the cosine below is -1 and brightness
    // is 1: full colour, with no division by zero.
    float phase = 0.5f;
    if (facts.timeScale != 0.0f) {
        const float t = facts.secondTime / facts.timeScale;
        phase = (1.0f - std::cos(t * kPi / screens::kPulsePeriod)) * 0.5f;
    }
    // Brightness is 1 - kPulseDepth at phase 0 and 1, and 1 at phase 0.5. Phase is 0 at t = 0, 0.5
    // at half of kPulsePeriod and 1 at the whole of it, so one pulse lasts kPulsePeriod.
    const float brightness =
        1.0f - (std::cos(phase * 2.0f * kPi) * 0.5f + 0.5f) * screens::kPulseDepth;
    return {brightness * screens::kBackgroundR, brightness * screens::kBackgroundG,
            brightness * screens::kBackgroundB, 1.0f};
}

std::u16string wide(const std::string& text) {
    return LocalizedText::fromText(text).wideText();
}

// A line longer than the grid would run off both sides of the frame: it is split at spaces
// near its middle until every part fits.
void addFitted(GlyphGrid& grid, const std::u16string& line) {
    if (line.size() <= std::size_t(grid.cols)) {
        grid.addLine(line);
        return;
    }
    const auto [first, second] = splitNearMiddle(line, std::size_t(grid.cols));
    // The recursion ends because both parts are shorter than the line: the cut lies inside it, and
    // a cut at index 0 happens only on a space, which is dropped. addLine ignores an empty part.
    addFitted(grid, first);
    addFitted(grid, second);
}

GlyphGrid informationLines(const InformationScreenFacts& facts) {
    // The row count sets the height of a line, not a limit: addLine goes on past it.
    GlyphGrid grid = GlyphGrid::layout(screens::kInfoColumns, screens::kInfoRows, 1);
    grid.addLine(LocalizedText(msg::kScreenInfoTitle).wideText());
    grid.addLine(LocalizedText(msg::kScreenInfoEffect)
                     .argString('p', facts.effectName)
                     .argInt32('w', facts.inputWidth)
                     .argInt32('h', facts.inputHeight)
                     .argString('d', facts.fromCommandEntry ? screens::kCommandEntryText
                                                            : screens::kCallbackEntryText)
                     .wideText());
    grid.addEmptyLine();
    const bool noDetail = facts.errorDetail == kNoDetail;
    grid.addLine(LocalizedText(noDetail ? msg::kScreenInfoError : msg::kScreenInfoErrorDetail)
                     .argString('g', moduleSourceName(facts.errorModule))
                     .argUInt32('c', static_cast<std::uint32_t>(facts.errorCode))
                     .argUInt32('r', facts.errorDetail)
                     .wideText());
    addFitted(grid,
              LocalizedText(msg::kScreenInfoErrorText).argString('t', facts.errorText).wideText());
    // A list that fits comes back whole with an empty second part, which adds no line.
    const auto [devices, moreDevices] =
        splitNearMiddle(wide(facts.deviceListText), std::size_t(grid.cols));
    addFitted(grid, devices);
    addFitted(grid, moreDevices);
    addFitted(grid, wide(facts.osVersionText));
    grid.addEmptyLine();
    if (facts.errorModule == module::kHostBuffers) {
        grid.addLine(LocalizedText(msg::kScreenInfoClosingHostBuffers).wideText());
    } else if (facts.errorModule == module::kCudaRuntime && facts.errorCode == ErrorCode{999}) {
        grid.addLine(LocalizedText(msg::kScreenInfoClosingCuda).wideText());
    } else {
        grid.addLine(LocalizedText(msg::kScreenInfoClosing1).wideText());
        grid.addLine(LocalizedText(msg::kScreenInfoClosing2).wideText());
    }
    return grid;
}

} // namespace

void drawInformationScreen(ImagePair& pair, const InformationScreenFacts& facts) {
    if (pair.isEmpty())
        return;
    fillAll(pair, background(facts), false);
    TextGrid::draw(informationLines(facts), pair, TextGrid::kCentre, TextGrid::kCentre);
}

} // namespace me
