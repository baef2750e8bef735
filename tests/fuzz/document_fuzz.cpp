// Documents from outside: whatever reads must write and read back with the same keys.
#include "files/key_value_document.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Parses the raw input as a document and, when it is accepted, writes it with oneLine on and off,
// parses each text again and traps if the keys differ. Refused input is a normal result and
// returns at once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    me::KeyValueDocument document;
    if (!document.parseBytes(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    for (const bool oneLine : {true, false}) {
        const std::optional<juce::String> text = document.toText(15, oneLine);
        me::KeyValueDocument again;
        if (!text || !again.parseText(*text) || again.keys() != document.keys())
            __builtin_trap();
    }
    // Each getter gets every key, whatever its value looks like; only a crash counts, so the
    // results are dropped.
    for (const juce::String& key : document.keys()) {
        const char* name = key.toRawUTF8();
        static_cast<void>(document.getValueText(name));
        static_cast<void>(document.getFloat(name));
        static_cast<void>(document.getTime(name));
        static_cast<void>(document.getObjectList(name));
    }
    return 0;
}
