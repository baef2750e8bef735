/*
 * Computes a polynomial text hash over UTF-8 text, or over the hexadecimal digits of bytes without
 * writing those digits out. Both ways continue from the same running value, so pieces can be
 * mixed, and their order affects the result.
 */
#include "gpu/backends/cache/text_hash.h"

#include <array>

namespace me {
namespace {

// Lower case matters: hexText and the table below both read it, which keeps addHex equal to
// hashing the text.
constexpr char kHexDigits[] = "0123456789abcdef";

// Each byte adds its two digits: h * 101^2 + (d1 * 101 + d2).
constexpr std::uint64_t kByteMultiplier = TextHash64::kMultiplier * TextHash64::kMultiplier;

// Entry b holds what the two digits of byte b add. For 0x2f these are '2' (50) and 'f' (102),
// giving 50 * 101 + 102 = 5152.
constexpr std::array<std::uint64_t, 256> kDigitPairs = [] {
    std::array<std::uint64_t, 256> pairs{};
    for (std::size_t b = 0; b < pairs.size(); ++b)
        pairs[b] = static_cast<std::uint64_t>(kHexDigits[b >> 4]) * TextHash64::kMultiplier +
                   static_cast<std::uint64_t>(kHexDigits[b & 15]);
    return pairs;
}();

constexpr bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed sequence that starts text[i], 0 when none does.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    // The subtraction cannot wrap since i is below the size; a sequence cut off by the end of the
    // text counts as none.
    if (length == 0 || text.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if (!isContinuation(static_cast<unsigned char>(text[i + k])))
            return 0;
    return length;
}

} // namespace

TextHash64& TextHash64::addText(std::string_view utf8) {
    // Indexed by sequence length; slot 0 is never used because length 0 is handled first.
    static constexpr unsigned char kLeadMasks[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = sequenceLength(utf8, i);
        if (length == 0) {
            // Moves on by one byte only, so the next byte is tested afresh as a possible start.
            addCodePoint(static_cast<unsigned char>(utf8[i++]));
            continue;
        }
        // For the bytes C3 A9 the lead gives 3, and 3 * 64 + 0x29 makes 0xE9.
        char32_t c = static_cast<unsigned char>(utf8[i]) & kLeadMasks[length];
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        addCodePoint(c);
        i += length;
    }
    return *this;
}

TextHash64& TextHash64::addHex(std::span<const std::uint8_t> bytes) {
    // Four bytes per step: their terms are independent, so only one multiply-add a step waits
    // on the one before.
    constexpr std::uint64_t m1 = kByteMultiplier;
    // The powers are 101^4, 101^6 and 101^8. Unsigned wrap-around keeps the four-byte step exactly
    // equal to four single steps.
    constexpr std::uint64_t m2 = m1 * m1;
    constexpr std::uint64_t m3 = m2 * m1;
    constexpr std::uint64_t m4 = m2 * m2;
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    std::uint64_t h = hash_;
    for (; n >= 4; n -= 4, p += 4)
        h = h * m4 + kDigitPairs[p[0]] * m3 + kDigitPairs[p[1]] * m2 + kDigitPairs[p[2]] * m1 +
            kDigitPairs[p[3]];
    // Takes the last zero to three bytes; ten bytes make two steps above and two here.
    for (; n > 0; --n, ++p)
        h = h * m1 + kDigitPairs[*p];
    hash_ = h;
    return *this;
}

std::string hexText(std::span<const std::uint8_t> bytes) {
    std::string text(2 * bytes.size(), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[2 * i] = kHexDigits[bytes[i] >> 4];
        text[2 * i + 1] = kHexDigits[bytes[i] & 15];
    }
    return text;
}

} // namespace me
