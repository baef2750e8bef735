#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace me {

// Replaces message texts and number texts, for example with a host's translation service.
// Texts are UTF-8. Called from any thread at once, so implementations hold no mutable state.
class MessageTranslator {
public:
    virtual ~MessageTranslator() = default;
    // True when the translator takes the text over.
    virtual bool has(const std::string& text) const = 0;
    virtual std::string translate(const std::string& text) const = 0;
    // A short name of at most maxLength - 1 bytes (cut on a character boundary); 0 = no limit.
    virtual std::string translateName(const std::string& text, std::size_t maxLength) const = 0;
    virtual std::string formatInt32(std::int32_t value) const = 0;
    virtual std::string formatInt64(std::int64_t value) const = 0;
    virtual std::string formatUInt64(std::uint64_t value) const = 0;
    virtual std::string formatDouble(double value) const = 0;
};

// The built-in translator. It takes over key texts ("$$$/Key=Value", also in parentheses) and
// gives their value; everything else stays as it is.
class DefaultMessageTranslator final : public MessageTranslator {
public:
    bool has(const std::string& text) const override;
    std::string translate(const std::string& text) const override;
    std::string translateName(const std::string& text, std::size_t maxLength) const override;
    std::string formatInt32(std::int32_t value) const override;
    std::string formatInt64(std::int64_t value) const override;
    std::string formatUInt64(std::uint64_t value) const override;
    std::string formatDouble(double value) const override;
};

// Ends the value of a key text before the text that follows it.
inline constexpr std::string_view kKeyTextEndMarker = "[[/value]]";

// The value of "Key=Value" after trimChars: what follows the first '=' up to kKeyTextEndMarker;
// the trimmed text itself when there is no value.
std::string translateKeyText(std::string_view text);

DefaultMessageTranslator& defaultMessageTranslator();

// The process-wide translator. Whoever stores another translator in the slot keeps it alive
// for as long as texts may be built; null stands for the default translator.
std::atomic<MessageTranslator*>& messageTranslatorSlot();
// The slot's translator; the default one on detached workers.
MessageTranslator& messageTranslator();

} // namespace me
