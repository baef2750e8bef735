#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace me {

// A release of the plug-in or of a stored parameter set: four bytes packed into 32 bits, plus
// the float key in which a version travels through a float-valued host parameter.
class Version {
public:
    // Shared with the date-time texts that put it before the milliseconds.
    static constexpr char kSeparator = '.';

    constexpr Version() = default;
    constexpr Version(std::uint8_t major, std::uint8_t minor, std::uint8_t patch,
                      std::uint8_t build = 0)
        : packed_(pack(major, minor, patch, build)), key_(keyOf(packed_)) {}

    static constexpr Version fromPacked(std::uint32_t packed) {
        Version v;
        v.setPacked(packed);
        return v;
    }
    // Keeps the given float as the key, so a key read from a host parameter survives unchanged.
    static Version fromFloat(float key);
    static Version fromText(std::string_view text);
    static Version fromHexText(std::string_view text);

    constexpr void clear() { *this = Version(); }
    constexpr bool isClear() const { return packed_ == 0; }

    constexpr std::uint8_t major() const { return static_cast<std::uint8_t>(packed_ >> 24); }
    constexpr std::uint8_t minor() const { return static_cast<std::uint8_t>(packed_ >> 16); }
    constexpr std::uint8_t patch() const { return static_cast<std::uint8_t>(packed_ >> 8); }
    constexpr std::uint8_t build() const { return static_cast<std::uint8_t>(packed_); }
    constexpr std::uint32_t packed() const { return packed_; }
    constexpr float sortKey() const { return key_; }

    // Index 0 is the build, 3 the major number; indexes outside 0..3 are clamped.
    constexpr std::uint8_t component(int index) const {
        return static_cast<std::uint8_t>(packed_ >> (8 * clampIndex(index)));
    }

    constexpr void setMajor(std::uint8_t value) { setComponent(3, value); }
    constexpr void setMinor(std::uint8_t value) { setComponent(2, value); }
    constexpr void setPatch(std::uint8_t value) { setComponent(1, value); }
    constexpr void setBuild(std::uint8_t value) { setComponent(0, value); }
    constexpr void setComponent(int index, std::uint8_t value) {
        const int shift = 8 * clampIndex(index);
        setPacked((packed_ & ~(0xFFu << shift)) | (std::uint32_t{value} << shift));
    }

    // The build counts in comparisons although it is not part of the key.
    friend constexpr bool operator==(const Version& a, const Version& b) {
        return a.packed_ == b.packed_;
    }
    friend constexpr auto operator<=>(const Version& a, const Version& b) {
        return a.packed_ <=> b.packed_;
    }

    std::string toText(bool withBuild = false) const;
    std::string toHexText() const;

    static constexpr std::uint32_t pack(std::uint8_t major, std::uint8_t minor, std::uint8_t patch,
                                        std::uint8_t build) {
        return std::uint32_t{major} << 24 | std::uint32_t{minor} << 16 | std::uint32_t{patch} << 8 |
               build;
    }
    static constexpr float keyOf(std::uint8_t major, std::uint8_t minor, std::uint8_t patch) {
        return float(major) * 10000.0f + float(minor) * 100.0f + float(patch);
    }
    static constexpr float keyOf(std::uint32_t packed) {
        return keyOf(static_cast<std::uint8_t>(packed >> 24),
                     static_cast<std::uint8_t>(packed >> 16),
                     static_cast<std::uint8_t>(packed >> 8));
    }
    static std::uint32_t packedFromKey(float key);

private:
    static constexpr int clampIndex(int index) { return index < 0 ? 0 : index > 3 ? 3 : index; }
    constexpr void setPacked(std::uint32_t packed) {
        packed_ = packed;
        key_ = keyOf(packed);
    }

    std::uint32_t packed_ = 0;
    float key_ = 0.0f;
};

} // namespace me
