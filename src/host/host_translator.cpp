/*
 * Puts the host's translation service behind the message translator interface. Each query looks up
 * its slot function in the service table and returns an empty string, or false from the lookup
 * test, when the slot is absent. The text queries share one helper that measures first and fetches
 * second. The install function acquires the service once per process and publishes the translator
 * through an atomic slot.
 */
#include "host/host_translator.h"

#include "platform/never_destroyed.h"
#include "runtime/text/string_helpers.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace me {

namespace {

// The host's two-call protocol: ask for the length, then for the text in a zeroed buffer one
// byte longer than the length the host is offered, so the text always ends inside the buffer
// even when the host fills every byte it was given.
template <typename Call>
std::string askHost(Call&& call) {
    std::uint32_t length = 0;
    // Failure and an empty text both come back as an empty string, so callers cannot tell them
    // apart.
    if (call(static_cast<char*>(nullptr), &length) < 0 || length == 0)
        return {};
    std::vector<char> buffer(std::size_t(length) + 1, '\0');
    // The host gets a copy to write to, so the bound used for reading the buffer stays the
    // measured length.
    std::uint32_t offered = length;
    if (call(buffer.data(), &offered) < 0)
        return {};
    return std::string(buffer.data(), strnlen(buffer.data(), length));
}

} // namespace

bool HostTranslator::has(const std::string& text) const {
    auto fn = abi::slotFunction<abi::slot::TranslateHas>(service_);
    return fn && fn(text.c_str()) > 0;
}

std::string HostTranslator::translate(const std::string& text) const {
    auto fn = abi::slotFunction<abi::slot::Translate>(service_);
    if (!fn)
        return {};
    const std::string trimmed = trimChars(text);
    return askHost(
        [&](char* buffer, std::uint32_t* length) { return fn(trimmed.c_str(), buffer, length); });
}

std::string HostTranslator::translateName(const std::string& text, std::size_t maxLength) const {
    auto fn = abi::slotFunction<abi::slot::TranslateName>(service_);
    if (!fn)
        return {};
    const auto limit = std::int32_t(std::min<std::size_t>(maxLength, INT32_MAX));
    std::string name = askHost([&](char* buffer, std::uint32_t* length) {
        return fn(text.c_str(), buffer, length, limit);
    });
    // The limit counts a terminator: maxLength 32 leaves at most 31 bytes, cut between UTF-8
    // sequences, while 0 skips this cut.
    if (maxLength > 0)
        name = std::string(utf8Prefix(name, maxLength - 1));
    return name;
}

std::string HostTranslator::formatInt32(std::int32_t value) const {
    auto fn = abi::slotFunction<abi::slot::TranslateInt32>(service_);
    return fn ? askHost([&](char* b, std::uint32_t* l) { return fn(value, b, l); }) : std::string();
}

std::string HostTranslator::formatInt64(std::int64_t value) const {
    auto fn = abi::slotFunction<abi::slot::TranslateInt64>(service_);
    return fn ? askHost([&](char* b, std::uint32_t* l) { return fn(value, b, l); }) : std::string();
}

std::string HostTranslator::formatUInt64(std::uint64_t value) const {
    auto fn = abi::slotFunction<abi::slot::TranslateUInt64>(service_);
    return fn ? askHost([&](char* b, std::uint32_t* l) { return fn(value, b, l); }) : std::string();
}

std::string HostTranslator::formatDouble(double value) const {
    auto fn = abi::slotFunction<abi::slot::TranslateDouble>(service_);
    return fn ? askHost([&](char* b, std::uint32_t* l) { return fn(value, b, l); }) : std::string();
}

void installHostTranslator(abi::HostTable basicTable) {
    // A null table returns before the once flag is touched, so a later call with a real table can
    // still install.
    if (!basicTable)
        return;
    static std::once_flag once;
    std::call_once(once, [basicTable] {
        auto acquire = abi::slotFunction<abi::slot::Acquire>(basicTable);
        abi::HostTable service = nullptr;
        if (!acquire ||
            acquire(abi::service::kTranslation.name, abi::service::kTranslation.version,
                    &service) != 0 ||
            !service)
            return;
        // Lives for the rest of the process: other threads may be using the translator.
        static NeverDestroyed<HostTranslator> translator(service);
        // Release order makes the finished object visible to a thread that loads the pointer with
        // acquire.
        messageTranslatorSlot().store(&*translator, std::memory_order_release);
    });
}

} // namespace me
