#pragma once

#include <cstdint>

#include <juce_graphics/juce_graphics.h>

namespace me {

// Opaque 8-bit colours for text drawing.
juce::Colour makeGrey(std::uint8_t v);
juce::Colour makeRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Each channel times 255, truncated; values outside [0, 1] clamp to the channel's range.
juce::Colour makeRgbFromFloats(float r, float g, float b);

} // namespace me
