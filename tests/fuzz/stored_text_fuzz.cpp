// Stored texts: any run of records, however damaged, gives a text or none, and never more.
#include "runtime/text/localized_text.h"
#include "runtime/text/stored_message.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const me::StoredMessage message{data, size};
    const std::uint8_t language = size > 0 ? data[0] : 1;
    static_cast<void>(me::loadStoredMessage(message, 0));
    static_cast<void>(me::loadStoredMessage(message, language));
    static_cast<void>(
        me::LocalizedText(message, language).argString('d', "2024-01-01").argInt32('e', -1).text());
    static_cast<void>(
        me::inflateStoredPayload(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
