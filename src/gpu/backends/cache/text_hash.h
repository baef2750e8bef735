#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace me {

// The framework's 64-bit text hash (juce::String::hashCode64), built up piece by piece: h
// starts at 0 and becomes h * 101 + c for each code point c, wrapping at 64 bits. Feeding the
// hexadecimal digits of bytes needs no text of them.
class TextHash64 {
public:
    static constexpr std::uint64_t kMultiplier = 101;

    TextHash64& addCodePoint(char32_t c) {
        hash_ = hash_ * kMultiplier + c;
        return *this;
    }
    // UTF-8 text; a byte that starts no well-formed sequence counts as the code point of its
    // value, so any bytes hash without fault.
    TextHash64& addText(std::string_view utf8);
    // As addText(hexText(bytes)).
    TextHash64& addHex(std::span<const std::uint8_t> bytes);
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0;
};

inline std::uint64_t textHash64(std::string_view utf8) {
    return TextHash64().addText(utf8).value();
}

// Two lower-case hexadecimal digits per byte, in memory order, nothing between them.
std::string hexText(std::span<const std::uint8_t> bytes);

// The bytes of a number as they lie in memory.
template <typename Number>
std::span<const std::uint8_t, sizeof(Number)> bytesOf(const Number& value) {
    return std::span<const std::uint8_t, sizeof(Number)>(
        reinterpret_cast<const std::uint8_t*>(&value), sizeof(Number));
}

} // namespace me
