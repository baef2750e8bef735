/*
 * Cuts key texts down to their values and hands out the translator in force. The process-wide slot
 * starts with the built-in translator, and messageTranslator() reads it at each call, so a
 * replacement takes effect from the next call on.
 */
#include "runtime/text/message_translator.h"

#include "runtime/text/number_text.h"
#include "runtime/text/string_helpers.h"
#include "runtime/threads/worker_thread.h"

namespace me {

std::string translateKeyText(std::string_view text) {
    std::string trimmed = trimChars(text);
    const std::size_t equals = trimmed.find('=');
    if (equals == std::string::npos || equals + 1 == trimmed.size())
        return trimmed;
    const std::size_t start = equals + 1;
    const std::size_t marker = trimmed.find(kKeyTextEndMarker, start);
    // A marker directly behind '=' counts as part of the value, so the value is never empty:
    // "$$$/K=Hi[[/value]]more" gives "Hi".
    const std::size_t end = marker != std::string::npos && marker > start ? marker : trimmed.size();
    return trimmed.substr(start, end - start);
}

bool DefaultMessageTranslator::has(const std::string& text) const {
    const std::string trimmed = trimChars(text);
    // No '=' is asked for here; a key text without a value is taken over as well, and translate()
    // gives it back trimmed.
    return trimmed.size() > 2 && trimmed.compare(0, 3, "$$$") == 0;
}

std::string DefaultMessageTranslator::translate(const std::string& text) const {
    return translateKeyText(text);
}

std::string DefaultMessageTranslator::translateName(const std::string& text,
                                                    std::size_t maxLength) const {
    if (maxLength == 0)
        return text;
    return std::string(utf8Prefix(text, maxLength - 1));
}

std::string DefaultMessageTranslator::formatInt32(std::int32_t value) const {
    return decimalText(value);
}
std::string DefaultMessageTranslator::formatInt64(std::int64_t value) const {
    return decimalText(value);
}
std::string DefaultMessageTranslator::formatUInt64(std::uint64_t value) const {
    return decimalText(value);
}
std::string DefaultMessageTranslator::formatDouble(double value) const {
    return floatText(value, false, -1);
}

DefaultMessageTranslator& defaultMessageTranslator() {
    static DefaultMessageTranslator instance;
    return instance;
}

std::atomic<MessageTranslator*>& messageTranslatorSlot() {
    // Both statics are built on first use, so the slot is usable during static initialisation in
    // any order.
    static std::atomic<MessageTranslator*> slot{&defaultMessageTranslator()};
    return slot;
}

MessageTranslator& messageTranslator() {
    // A detached worker may outlive the host whose service an installed translator calls.
    if (onDetachedWorker())
        return defaultMessageTranslator();
    // Acquire makes a translator published with a release store visible fully built.
    MessageTranslator* translator = messageTranslatorSlot().load(std::memory_order_acquire);
    return translator != nullptr ? *translator : defaultMessageTranslator();
}

} // namespace me
