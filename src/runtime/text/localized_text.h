#pragma once

#include "runtime/text/stored_message.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace juce {
class String;
}

namespace me {

// A message being built: the stored text of the current language (or the translator's
// version of it) with values put in at placeholders, '%' followed by one character ("%e").
//
//     LocalizedText(msg::kFileNotWritten).argString('f', path).argInt32('e', errno).text()
//
// Values go in against the message as stored, in one pass when the text is read, so a value
// that itself holds "%x" stays as it is. Each placeholder character takes the first value
// given for it, at every place where it occurs; the others stay in the text.
class LocalizedText {
public:
    // Starts a placeholder; other texts that must never be taken for one use it as a separator.
    static constexpr char kPlaceholderMark = '%';

    explicit LocalizedText(StoredMessage message);
    LocalizedText(StoredMessage message, std::uint8_t language);
    // A text that did not come from the catalogue: kept as it is, never translated.
    static LocalizedText fromText(std::string text);

    const std::string& text() const;
    // UTF-16, built from the narrow text on first use.
    const std::u16string& wideText() const;
    bool isTranslated() const { return translated_; }

    // 0 (the default): integers in decimal, written by the translator for translated texts;
    // any other value: integers in hexadecimal.
    LocalizedText& setFormatMode(std::uint8_t mode);
    std::uint8_t formatMode() const { return formatMode_; }

    LocalizedText& arg(char letter, const char* value);
    LocalizedText& argString(char letter, std::string_view value);
    LocalizedText& argText(char letter, const LocalizedText& value);
    LocalizedText& argStoredText(char letter, StoredMessage value);
    LocalizedText& argFrameworkString(char letter, const juce::String& value);
    LocalizedText& argWideString(char letter, std::u16string_view value);
    // The character count times (0 removes the placeholder).
    LocalizedText& argChar(char letter, char value, int count = 1);
    LocalizedText& argWideChar(char letter, char32_t value, int count = 1);
    // Integers, with fill characters in front up to width (a longer number stays whole).
    LocalizedText& argInt32(char letter, std::int32_t value, int width = 0, char fill = ' ');
    LocalizedText& argUInt32(char letter, std::uint32_t value, int width = 0, char fill = ' ');
    LocalizedText& argInt64(char letter, std::int64_t value, int width = 0, char fill = ' ');
    LocalizedText& argUInt64(char letter, std::uint64_t value, int width = 0, char fill = ' ');
    LocalizedText& argHex64(char letter, std::uint64_t value, int width = 0, char fill = ' ');
    // Alternate notation is the exponent form; a precision of 0 or more fixes the decimals.
    LocalizedText& argFloat(char letter, float value, bool alternate = false, int width = 0,
                            int precision = -1, char fill = ' ');
    LocalizedText& argDouble(char letter, double value, bool alternate = false, int width = 0,
                             int precision = -1, char fill = ' ');
    LocalizedText& argDuration(char letter, std::uint64_t milliseconds, bool compact);

private:
    LocalizedText() = default;
    void load(StoredMessage message, std::uint8_t language);
    LocalizedText& put(char letter, std::string value);
    LocalizedText& putNumber(char letter, std::string value, int width, char fill);
    template <typename Int>
    std::string integerText(Int value) const;
    bool translatorWritesNumbers() const { return translated_ && formatMode_ == 0; }

    std::string template_;
    std::vector<std::pair<char, std::string>> values_;
    mutable std::string text_; // template_ with values_ put in, once there are values
    mutable std::u16string wide_;
    mutable bool stale_ = false;
    std::uint8_t formatMode_ = 0;
    bool translated_ = false;
};

} // namespace me
