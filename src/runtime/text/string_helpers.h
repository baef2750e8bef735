#pragma once

#include "runtime/values/version.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace me {

// Joins version numbers and other integer tuples; the same character as in version texts.
inline constexpr char kTupleSeparator = Version::kSeparator;

// A four-character tag: its characters are the value's bytes, lowest first ("K7RB").
constexpr std::uint32_t makeTag(std::string_view text) {
    std::uint32_t tag = 0;
    for (std::size_t i = 0; i < 4 && i < text.size(); ++i)
        tag |= std::uint32_t{static_cast<unsigned char>(text[i])} << (8 * i);
    return tag;
}

// Removes blanks (space, tab, CR, LF) at both ends, then one enclosing pair of parentheses
// with something between them: "  (text) " gives "text", "()" stays "()".
std::string trimChars(std::string_view text);

// The tag's four characters and a terminator, in a buffer of the calling thread that the
// thread's next call overwrites.
const char* tagText(std::uint32_t tag);
char* tagTextInto(std::uint32_t tag, char (&buffer)[5]);

// Up to four integers: a version quadruple, or a rectangle (x, y, width, height).
using IntQuad = std::array<std::int32_t, 4>;

// The first n values (at most 4) joined by kTupleSeparator.
std::string formatIntTuple(const IntQuad& values, int n);
// The text split at kTupleSeparator; missing or non-numeric values read 0.
IntQuad parseIntTuple(std::string_view text);

// printf into a text of any length; a format error gives an empty text.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// A lower-case copy (C locale), up to the first NUL.
std::string caseMappedCopy(std::string_view text);

// The longest prefix of at most maxBytes bytes that does not split a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

} // namespace me
