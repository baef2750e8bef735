/*
 * Checks outside bytes before turning them into JUCE text.
 */
#include "platform/utf8.h"

#include <simdjson.h>

namespace me {

bool isUtf8Text(std::string_view bytes) {
    // NUL is itself valid UTF-8, so the validator alone would accept it.
    return bytes.find('\0') == std::string_view::npos &&
           simdjson::validate_utf8(bytes.data(), bytes.size());
}

std::optional<juce::String> utf8Text(std::string_view bytes) {
    if (!isUtf8Text(bytes))
        return std::nullopt;
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace me
