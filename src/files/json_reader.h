#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <juce_core/juce_core.h>

namespace me {

// Limits of what parseJson reads: deeper nesting, more values (every member, element and the
// top level count) or more distinct keys make a text unreadable, so a planted file can neither
// exhaust the stack nor hold its reader up for long. Keys are the tighter limit because JUCE
// keeps every key in one process-wide sorted array, where each new one moves those after it.
inline constexpr std::size_t kMaxJsonNesting = 200;
inline constexpr std::size_t kMaxJsonValues = std::size_t{1} << 18;
inline constexpr std::size_t kMaxJsonKeys = std::size_t{1} << 12;

// Reads JSON text that comes from outside: strict RFC 8259, UTF-8 (a leading byte-order mark is
// skipped), in time about linear in its size. Objects become juce::DynamicObjects with their keys
// in text order, arrays juce::Array<var>, integers int when they fit 32 bits and int64 otherwise,
// other numbers double, null void. Besides malformed text, these are unreadable: an empty key or
// one repeated in its object, a text holding U+0000 (juce::String cannot), and an integer
// beyond int64. Nothing when unreadable.
[[nodiscard]] std::optional<juce::var> parseJson(std::string_view bytes);

} // namespace me
