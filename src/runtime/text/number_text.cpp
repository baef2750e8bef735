/*
 * Gives each number type its printf format and lets one helper write the text at whatever length
 * it needs. Padding is a separate step on the finished text.
 */
#include "runtime/text/number_text.h"

#include <cstdio>

namespace me {
namespace {

template <typename... Args>
std::string printed(const char* format, Args... args) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    if (length < 0)
        return {};
    if (static_cast<std::size_t>(length) < sizeof buffer)
        return std::string(buffer, static_cast<std::size_t>(length));
    // Large values in fixed form get here: 1e300 with precision 2 takes 304 characters. The first
    // call has measured the length, and the second puts its terminator into the string's own slot
    // behind the last character.
    std::string text(static_cast<std::size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

} // namespace

std::string decimalText(std::int32_t value) {
    return printed("%d", value);
}
std::string decimalText(std::uint32_t value) {
    return printed("%u", value);
}
std::string decimalText(std::int64_t value) {
    return printed("%lld", static_cast<long long>(value));
}
std::string decimalText(std::uint64_t value) {
    return printed("%llu", static_cast<unsigned long long>(value));
}
std::string hex32Text(std::uint32_t value) {
    return printed("0x%08X", value);
}
std::string hex64Text(std::uint64_t value) {
    return printed("0x%016llX", static_cast<unsigned long long>(value));
}

std::string floatText(double value, bool alternate, int precision) {
    if (precision < 0)
        return printed(alternate ? "%e" : "%g", value);
    return printed(alternate ? "%.*e" : "%.*f", precision, value);
}

void padFront(std::string& text, int width, char fill) {
    // The sign counts towards the width: "-5" at width 4 gets two fill characters. Testing width >
    // 0 first keeps a negative width from becoming a huge size.
    if (width > 0 && text.size() < static_cast<std::size_t>(width))
        text.insert(0, static_cast<std::size_t>(width) - text.size(), fill);
}

} // namespace me
