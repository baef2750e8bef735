#pragma once

#include <cstdint>

#include <juce_graphics/juce_graphics.h>

namespace me {

class CallContext;

// The colours of the plug-in's windows and drawn control, following the host's brightness.
struct ColourScheme {
    bool dark = true;
    juce::Colour background, text, secondaryText, accent, accentDark, accent2;
};

// Shared with the look-and-feel, which darkens its accent the same way.
inline constexpr float kAccentDarkenAmount = 0.4f;
// Brightness (largest 8-bit component / 255) below which the host counts as dark, then medium.
inline constexpr float kDarkBelow = 0.3f;
inline constexpr float kMediumBelow = 0.6f;

struct HostPanelColour {
    juce::Colour colour;
    std::int32_t scheme = 1;
    bool answered = false;
};

// Asks the host for its panel colour (service 3); failures are dropped and give scheme 1.
HostPanelColour queryHostContext(CallContext& context);
// The scheme of the host's brightness, with the host's own panel colour as its background.
ColourScheme hostColourScheme(CallContext& context);
const ColourScheme& builtInColourScheme(std::int32_t index);

} // namespace me
