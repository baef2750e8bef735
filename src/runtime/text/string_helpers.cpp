/*
 * Text tools without shared state, apart from the per-thread buffer of tagText: trimming, tags,
 * integer tuples, printf texts, lower case and UTF-8 cutting. parseIntTuple reads back what
 * formatIntTuple writes, with 0 for values left out. formatText only wraps its arguments for
 * formatTextV, which does the sizing.
 */
#include "runtime/text/string_helpers.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

namespace me {
namespace {

constexpr std::array<bool, 256> makeBlankTable() {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '\r', '\n'})
        table[c] = true;
    return table;
}
constexpr std::array<bool, 256> kBlank = makeBlankTable();

bool isBlank(char c) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise give a negative
    // index.
    return kBlank[static_cast<unsigned char>(c)];
}

// Leading blanks, a sign and decimal digits, saturating at the int32 range; anything else is 0.
std::int32_t parseDecimal(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    std::int64_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + (text[pos] - '0');
        // Holds the value at 2147483648, one above the int32 maximum, so that -2147483648 can
        // still be reached and further digits cannot overflow. "99999999999" ends as 2147483647,
        // with a minus sign as -2147483648.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            value = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

} // namespace

std::string trimChars(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    // Takes off one pair per call and leaves blanks inside it: "((a))" gives "(a)", "( a )" gives
    // " a ".
    if (text.size() > 2 && text.front() == '(' && text.back() == ')')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

char* tagTextInto(std::uint32_t tag, char (&buffer)[5]) {
    // Shifting instead of copying memory gives the order of makeTag on any machine.
    for (int i = 0; i < 4; ++i)
        buffer[i] = static_cast<char>(tag >> (8 * i));
    buffer[4] = '\0';
    return buffer;
}

const char* tagText(std::uint32_t tag) {
    // Two calls in one expression share this buffer and both show the later tag; tagTextInto with
    // separate buffers avoids that.
    thread_local char buffer[5];
    return tagTextInto(tag, buffer);
}

std::string formatIntTuple(const IntQuad& values, int n) {
    std::string text;
    for (int i = 0; i < n && i < 4; ++i) {
        if (i > 0)
            text += kTupleSeparator;
        // Room for "-2147483648", 11 characters; to_chars writes no terminator, hence the append
        // up to result.ptr.
        char digits[12];
        const auto result = std::to_chars(digits, digits + sizeof digits, values[i]);
        text.append(digits, result.ptr);
    }
    return text;
}

IntQuad parseIntTuple(std::string_view text) {
    IntQuad values{};
    for (int i = 0; i < 4; ++i) {
        const std::size_t end = text.find(kTupleSeparator);
        // Without a further separator end is npos and substr takes the rest. Anything behind a
        // fourth value is ignored.
        values[i] = parseDecimal(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return values;
}

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatTextV(format, args);
    va_end(args);
    return text;
}

std::string formatTextV(const char* format, va_list args) {
    // Most texts fit the first try; a longer one is formatted again from a copy of the list.
    std::string text(1024, '\0');
    // The first vsnprintf uses up args, so a second pass needs its own copy, made beforehand.
    va_list retry;
    va_copy(retry, args);
    // The string's own terminator slot takes the formatter's NUL, so all 1024 characters fit.
    const int length = std::vsnprintf(text.data(), text.size() + 1, format, args);
    if (length < 0) {
        va_end(retry);
        return {};
    }
    if (static_cast<std::size_t>(length) > text.size()) {
        text.resize(static_cast<std::size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, retry);
    }
    va_end(retry);
    // Cuts the 1024 characters down to a shorter text; after a second pass the size is already
    // right.
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string caseMappedCopy(std::string_view text) {
    std::string copy(text.substr(0, text.find('\0')));
    for (char& c : copy)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return copy;
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // text[end] is the first byte left out, and it exists because the text is longer than
    // maxBytes. For bytes 61 C3 A9 and a limit of 2, A9 is a continuation byte, so end goes back
    // to 1 and only 61 stays.
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the sequence that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace me
