/*
 * Chooses the panel's colours from the background colour the host reports. The query asks the
 * appearance service for that colour and sorts it by brightness into one of three built-in
 * schemes; the caller then takes a copy of the scheme and puts the host's exact colour in as its
 * background. If the service is absent or fails, the result is scheme 1 unchanged.
 */
#include "host/colour_scheme.h"

#include "host/call_context.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <map>

namespace me {

namespace {

// The line that a failed panel-colour query reports.
constexpr SourceLine kPanelColourLine{93};

// Background and text are single grey levels: 29 becomes (29, 29, 29). Only accentDark is
// computed; secondaryText and accent2 repeat their main colours.
ColourScheme makeScheme(bool dark, std::uint8_t background, std::uint8_t text,
                        juce::Colour accent) {
    ColourScheme scheme;
    scheme.dark = dark;
    scheme.background = juce::Colour(background, background, background);
    scheme.text = juce::Colour(text, text, text);
    scheme.secondaryText = scheme.text;
    scheme.accent = accent;
    scheme.accentDark = accent.darker(kAccentDarkenAmount);
    scheme.accent2 = accent;
    return scheme;
}

const std::map<std::int32_t, ColourScheme>& hostColourSchemes() {
    static const std::map<std::int32_t, ColourScheme> schemes = {
        {0, makeScheme(true, 29, 176, juce::Colour(64, 150, 243))},
        {1, makeScheme(true, 50, 178, juce::Colour(84, 163, 246))},
        {2, makeScheme(false, 248, 109, juce::Colour(20, 122, 243))},
    };
    return schemes;
}

} // namespace

const ColourScheme& builtInColourScheme(std::int32_t index) {
    // An unknown index yields an all-black scheme rather than an error. It is static because the
    // function returns a reference.
    static const ColourScheme missing = makeScheme(true, 0, 0, juce::Colour(0, 0, 0));
    const auto& schemes = hostColourSchemes();
    auto it = schemes.find(index);
    return it == schemes.end() ? missing : it->second;
}

HostPanelColour queryHostContext(CallContext& context) {
    TraceScope scope("AEPC");
    ErrorScope dropped(PendingError::kDrop);
    // Filled with the fallback up front, so both early returns give scheme 1. The last field tells
    // that apart from a real answer that also chose scheme 1.
    HostPanelColour answer{builtInColourScheme(1).background, 1, false};
    auto panelColour =
        serviceFunction<abi::slot::PanelColour>(context.services().get(abi::service::kAppearance));
    if (!panelColour)
        return answer;
    std::uint16_t rgb[3] = {};
    const std::int32_t result = panelColour(rgb);
    if (result != 0) {
        currentErrorContext().report(errorCodeFrom(result), kNoDetail, module::kHostWriteBack,
                                     kPanelColourLine, scope);
        return answer;
    }
    // The service gives 16 bits per channel and the high byte is kept: 0x3280 becomes 0x32, which
    // is 50.
    const auto r = std::uint8_t(rgb[0] >> 8), g = std::uint8_t(rgb[1] >> 8),
               b = std::uint8_t(rgb[2] >> 8);
    // The strongest channel counts, not the average: (50, 40, 30) gives 50 / 255, about 0.196. A
    // saturated colour therefore ranks as bright as a grey of its highest channel.
    const float brightness = std::max({r, g, b}) / 255.0f;
    answer.colour = juce::Colour(r, g, b);
    // The limits are exclusive: a brightness equal to kDarkBelow already belongs to scheme 1, and
    // one equal to kMediumBelow to scheme 2.
    answer.scheme = brightness < kDarkBelow ? 0 : brightness < kMediumBelow ? 1 : 2;
    answer.answered = true;
    return answer;
}

ColourScheme hostColourScheme(CallContext& context) {
    const HostPanelColour panel = queryHostContext(context);
    // A copy, so that replacing the background leaves the shared table as it was.
    ColourScheme scheme = builtInColourScheme(panel.scheme);
    if (panel.answered)
        scheme.background = panel.colour;
    return scheme;
}

} // namespace me
