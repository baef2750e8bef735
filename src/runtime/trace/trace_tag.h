#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace me {

// A four-character trace tag: the u32 whose bytes, in memory order, are the characters, so
// "Errr" is 'E', 'r', 'r', 'r'. Written as a literal at call sites: TraceScope scope("PaCM").
struct TraceTag {
    std::uint32_t value = 0;

    constexpr TraceTag() = default;
    explicit constexpr TraceTag(std::uint32_t v) : value(v) {}
    template <std::size_t N>
    requires(N == 5) constexpr TraceTag(const char (&text)[N])
        : value(static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
                static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24) {}

    friend constexpr bool operator==(TraceTag, TraceTag) = default;
};

// A two-character field key, laid out like a tag: "EC" is 'E' then 'C'.
struct TraceKey {
    std::uint16_t value = 0;

    constexpr TraceKey() = default;
    explicit constexpr TraceKey(std::uint16_t v) : value(v) {}
    template <std::size_t N>
    requires(N == 3) constexpr TraceKey(const char (&text)[N])
        : value(static_cast<std::uint16_t>(static_cast<unsigned char>(text[0]) |
                                           static_cast<unsigned char>(text[1]) << 8)) {}

    friend constexpr bool operator==(TraceKey, TraceKey) = default;
};

template <std::size_t N>
constexpr std::uint32_t traceTag(const char (&text)[N]) {
    return TraceTag(text).value;
}
template <std::size_t N>
constexpr std::uint16_t traceKey(const char (&text)[N]) {
    return TraceKey(text).value;
}

// The characters of a tag or key. Each call returns its own string (short enough to need no
// allocation), so two conversions in one expression do not overwrite each other.
std::string traceTagText(std::uint32_t tag);
std::string traceKeyText(std::uint16_t key);

} // namespace me
