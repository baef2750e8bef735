#pragma once

#include <string>

#include <juce_core/juce_core.h>

namespace me {

// Texts that stand for the doubles JSON has no number for.
inline constexpr const char* kNotANumberText = "NaN";
inline constexpr const char* kInfinityText = "Infinity";
inline constexpr const char* kMinusInfinityText = "-Infinity";

// JSON text of a value, laid out as JUCE lays it out (on one line "key": value pairs after ", ";
// otherwise one per line, two spaces deeper per level, lines ended by CR LF). Every character
// of a text is written as UTF-8; only '"', '\' and control characters are escaped. Doubles are
// rounded to at most maxDecimalPlaces (0 to 15) and keep a point or an exponent, so they read
// back as doubles; a non-finite one is written as one of the texts above. Void, and what JSON
// cannot hold (methods, binary data, undefined), are written as null.
[[nodiscard]] std::string writeJson(const juce::var& value, int maxDecimalPlaces, bool oneLine);

} // namespace me
