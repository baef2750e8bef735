/*
 * Converts a version between its packed 32-bit form, the float key, dotted text and hex text. The
 * text and hex readers build the packed value and pass it to fromPacked, which derives the key,
 * while fromFloat sets both fields itself to keep the key it was given. Unreadable input gives
 * zero components, not an error.
 */
#include "runtime/values/version.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace me {
namespace {

// Absorbs the rounding of keys that went through a float host parameter.
constexpr double kKeyTolerance = 0.05;

// A decoded component as a byte; NaN and values outside the byte range are clamped first.
std::uint8_t keyComponent(double value) {
    if (!(value >= 0.0))
        return 0;
    return value >= 255.0 ? 255 : static_cast<std::uint8_t>(value);
}

std::uint32_t leadingDecimal(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value;
}

} // namespace

// Peels the components off from the top, subtracting those already found: 10203 gives 1, the
// remaining 203 gives 2, then 3. This reverses keyOf only while minor and patch are below 100:
// 1.0.150 has the key 10150, which reads as 1.1.50.
std::uint32_t Version::packedFromKey(float key) {
    const double k = key;
    const std::uint8_t major = keyComponent(std::floor((k + kKeyTolerance) / 10000.0));
    const std::uint8_t minor =
        keyComponent(std::floor((k - major * 10000.0 + kKeyTolerance) / 100.0));
    const std::uint8_t patch =
        keyComponent(std::floor(k - major * 10000.0 - minor * 100.0 + kKeyTolerance));
    return pack(major, minor, patch, 0);
}

Version Version::fromFloat(float key) {
    Version v;
    v.packed_ = packedFromKey(key);
    v.key_ = key;
    return v;
}

Version Version::fromText(std::string_view text) {
    std::uint32_t packed = 0;
    std::size_t pos = 0;
    for (int shift = 24; shift >= 0 && pos <= text.size(); shift -= 8) {
        const std::size_t dot = text.find('.', pos);
        const std::string_view part =
            text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        // Only the low eight bits count, so 260 becomes 4. Absent parts leave their bytes 0: "2.5"
        // gives 0x02050000.
        packed |= (leadingDecimal(part) & 0xFFu) << shift;
        if (dot == std::string_view::npos)
            break;
        pos = dot + 1;
    }
    return fromPacked(packed);
}

Version Version::fromHexText(std::string_view text) {
    std::uint32_t packed = 0;
    // from_chars leaves packed at 0 when no hex digit leads or the value needs more than 32 bits.
    std::from_chars(text.data(), text.data() + text.size(), packed, 16);
    return fromPacked(packed);
}

std::string Version::toText(bool withBuild) const {
    char buf[24];
    const int n = withBuild ? std::snprintf(buf, sizeof buf, "%u%c%u%c%u%c%u", major(), kSeparator,
                                            minor(), kSeparator, patch(), kSeparator, build())
                            : std::snprintf(buf, sizeof buf, "%u%c%u%c%u", major(), kSeparator,
                                            minor(), kSeparator, patch());
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string Version::toHexText() const {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", packed_);
    return std::string(buf, 8);
}

} // namespace me
