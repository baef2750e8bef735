/*
 * Builds a message text in two stages: construction fixes a template in one language, and the
 * argument methods collect letter and value pairs that text() later puts in place of the marks.
 * Each value is formatted to a string when it is added, and put() is the one way into the list.
 * text() and wideText() build on demand and keep their results until put() adds a value. These
 * caches change inside const methods, so threads sharing one object need a lock.
 */
#include "runtime/text/localized_text.h"

#include "runtime/text/message_language.h"
#include "runtime/text/message_translator.h"
#include "runtime/text/number_text.h"
#include "runtime/text/time_text.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include <juce_core/juce_core.h>

namespace me {

LocalizedText::LocalizedText(StoredMessage message) {
    load(message, currentMessageLanguage());
}

LocalizedText::LocalizedText(StoredMessage message, std::uint8_t language) {
    load(message, language);
}

// The translator looks messages up by their decoded text, not by an id, so decoding has to come
// first. translated_ records a hit, and argDouble later uses it to choose the number format.
void LocalizedText::load(StoredMessage message, std::uint8_t language) {
    std::string candidate = loadStoredMessage(message, language);
    const MessageTranslator& translator = messageTranslator();
    translated_ = translator.has(candidate);
    template_ = translated_ ? translator.translate(candidate) : std::move(candidate);
}

LocalizedText LocalizedText::fromText(std::string text) {
    LocalizedText result;
    result.template_ = std::move(text);
    return result;
}

const std::string& LocalizedText::text() const {
    if (values_.empty())
        return template_;
    if (!stale_)
        return text_;
    text_.clear();
    text_.reserve(template_.size());
    // One pass over the template, never over inserted values, so a mark inside a value stays as
    // written. A mark at the very end, or before a letter that has no value, is copied unchanged.
    for (std::size_t i = 0; i < template_.size(); ++i) {
        if (template_[i] == kPlaceholderMark && i + 1 < template_.size()) {
            const char letter = template_[i + 1];
            const auto value = std::find_if(values_.begin(), values_.end(),
                                            [letter](const auto& v) { return v.first == letter; });
            if (value != values_.end()) {
                text_ += value->second;
                ++i;
                continue;
            }
        }
        text_ += template_[i];
    }
    stale_ = false;
    return text_;
}

const std::u16string& LocalizedText::wideText() const {
    const std::string& narrow = text();
    // An empty wide_ means not built yet, which is why put() clears it; an empty narrow text needs
    // no conversion.
    if (wide_.empty() && !narrow.empty()) {
        const juce::String decoded = juce::String::fromUTF8(narrow.data(), int(narrow.size()));
        const juce::CharPointer_UTF16 utf16 = decoded.toUTF16();
        wide_.assign(reinterpret_cast<const char16_t*>(utf16.getAddress()), utf16.length());
    }
    return wide_;
}

// Affects integer arguments added afterwards; values already stored are finished strings.
LocalizedText& LocalizedText::setFormatMode(std::uint8_t mode) {
    formatMode_ = mode;
    return *this;
}

LocalizedText& LocalizedText::put(char letter, std::string value) {
    const bool taken = std::any_of(values_.begin(), values_.end(),
                                   [letter](const auto& v) { return v.first == letter; });
    // The first value for a letter wins: a second one is ignored and leaves the caches valid.
    if (!taken) {
        values_.emplace_back(letter, std::move(value));
        stale_ = true;
        wide_.clear();
    }
    return *this;
}

template <typename Int>
std::string LocalizedText::integerText(Int value) const {
    // The translator comes before the format mode, so when it writes the numbers a nonzero mode
    // has no effect.
    if (translatorWritesNumbers()) {
        const MessageTranslator& translator = messageTranslator();
        if constexpr (std::is_same_v<Int, std::uint64_t>)
            return translator.formatUInt64(value);
        else if constexpr (std::is_same_v<Int, std::int64_t>)
            return translator.formatInt64(value);
        // The translator's 32-bit form is signed; larger unsigned values take the 64-bit one.
        else if (value <= std::numeric_limits<std::int32_t>::max())
            return translator.formatInt32(static_cast<std::int32_t>(value));
        else
            return translator.formatInt64(value);
    }
    if (formatMode_ == 0)
        return decimalText(value);
    // Chosen by width so that a 32-bit -1 is written from 0xFFFFFFFF rather than sign-extended to
    // 64 bits.
    if constexpr (sizeof(Int) == 4)
        return hex32Text(static_cast<std::uint32_t>(value));
    else
        return hex64Text(static_cast<std::uint64_t>(value));
}

LocalizedText& LocalizedText::putNumber(char letter, std::string value, int width, char fill) {
    padFront(value, width, fill);
    return put(letter, std::move(value));
}

LocalizedText& LocalizedText::arg(char letter, const char* value) {
    // Null is stored as an empty value, so the mark disappears instead of staying in the text.
    return put(letter, value != nullptr ? value : "");
}

LocalizedText& LocalizedText::argString(char letter, std::string_view value) {
    return put(letter, std::string(value));
}

LocalizedText& LocalizedText::argText(char letter, const LocalizedText& value) {
    return put(letter, value.text());
}

LocalizedText& LocalizedText::argStoredText(char letter, StoredMessage value) {
    // Loads the value in the current message language, even if this text was loaded with another.
    return put(letter, LocalizedText(value).text());
}

LocalizedText& LocalizedText::argFrameworkString(char letter, const juce::String& value) {
    return put(letter, value.toStdString());
}

LocalizedText& LocalizedText::argWideString(char letter, std::u16string_view value) {
    const auto* begin = reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(value.data());
    return argFrameworkString(letter, juce::String(juce::CharPointer_UTF16(begin),
                                                   juce::CharPointer_UTF16(begin + value.size())));
}

LocalizedText& LocalizedText::argChar(char letter, char value, int count) {
    // A negative count gives an empty value; cast to std::size_t without the clamp, it would ask
    // for a huge string.
    return put(letter, std::string(static_cast<std::size_t>(std::max(count, 0)), value));
}

// Goes through a framework string because one code point can take several UTF-8 bytes: U+20AC
// takes three.
LocalizedText& LocalizedText::argWideChar(char letter, char32_t value, int count) {
    return argFrameworkString(
        letter, juce::String::repeatedString(juce::String::charToString(juce::juce_wchar(value)),
                                             std::max(count, 0)));
}

LocalizedText& LocalizedText::argInt32(char letter, std::int32_t value, int width, char fill) {
    return putNumber(letter, integerText(value), width, fill);
}
LocalizedText& LocalizedText::argUInt32(char letter, std::uint32_t value, int width, char fill) {
    return putNumber(letter, integerText(value), width, fill);
}
LocalizedText& LocalizedText::argInt64(char letter, std::int64_t value, int width, char fill) {
    return putNumber(letter, integerText(value), width, fill);
}
LocalizedText& LocalizedText::argUInt64(char letter, std::uint64_t value, int width, char fill) {
    return putNumber(letter, integerText(value), width, fill);
}

// Writes hexadecimal whatever the format mode, and without asking the translator.
LocalizedText& LocalizedText::argHex64(char letter, std::uint64_t value, int width, char fill) {
    return putNumber(letter, hex64Text(value), width, fill);
}

LocalizedText& LocalizedText::argFloat(char letter, float value, bool alternate, int width,
                                       int precision, char fill) {
    return argDouble(letter, value, alternate, width, precision, fill);
}

LocalizedText& LocalizedText::argDouble(char letter, double value, bool alternate, int width,
                                        int precision, char fill) {
    // The translator's call takes only the value, so the alternate form or a set precision, such
    // as 2, goes to floatText even in a translated message.
    if (translated_ && !alternate && precision < 0)
        return putNumber(letter, messageTranslator().formatDouble(value), width, fill);
    return putNumber(letter, floatText(value, alternate, precision), width, fill);
}

LocalizedText& LocalizedText::argDuration(char letter, std::uint64_t milliseconds, bool compact) {
    return put(letter, formatDuration(milliseconds, compact));
}

} // namespace me
