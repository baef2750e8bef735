#pragma once

#include <optional>
#include <string_view>

#include <juce_core/juce_core.h>

namespace me {

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF) without NUL.
// Bytes from outside (file names, settings, files) must pass this before they become a
// juce::String: JUCE sizes its copy of a text by the characters it decodes and then copies the
// bytes, so a malformed text overruns the copy.
[[nodiscard]] bool isUtf8Text(std::string_view bytes);

// The text, or nothing when the bytes fail isUtf8Text.
[[nodiscard]] std::optional<juce::String> utf8Text(std::string_view bytes);

} // namespace me
