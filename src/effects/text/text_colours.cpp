/*
 * Builds opaque framework colours from grey, byte or float channels, all through makeRgb.
 */
#include "effects/text/text_colours.h"

#include <algorithm>

namespace me {
namespace {

std::uint8_t channelFromFloat(float v) {
    const float scaled = v * 255.0f;
    // 0.5 gives 127.5 and so 127. The comparison is false for NaN too, which becomes 0 instead of
    // reaching the integer conversion.
    return scaled > 0.0f ? std::uint8_t(std::min(scaled, 255.0f)) : 0;
}

} // namespace

juce::Colour makeGrey(std::uint8_t v) {
    return makeRgb(v, v, v);
}

juce::Colour makeRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return juce::Colour(r, g, b, std::uint8_t(255));
}

juce::Colour makeRgbFromFloats(float r, float g, float b) {
    return makeRgb(channelFromFloat(r), channelFromFloat(g), channelFromFloat(b));
}

} // namespace me
