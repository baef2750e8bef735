/*
 * Finds the message entry for an error code. The module id picks a table, the table scans its
 * ranges, and the entry found leads to a text that is decoded only when asked for. Entries are
 * handed out by reference, so they are usable only while their table lives.
 */
#include "runtime/errors/error_messages.h"

#include "messages/errors.h"
#include "runtime/text/localized_text.h"

#include <array>

namespace me {

ErrorMessageTable::ErrorMessageTable(std::int32_t module,
                                     std::initializer_list<ErrorMessageEntry> entries)
    : ErrorMessageTable(module, msg::kErrorDefault, entries) {}

// Keeps the address of defaultMessage, not a copy, so the message must outlive the table.
ErrorMessageTable::ErrorMessageTable(std::int32_t module, const StoredMessage& defaultMessage,
                                     std::initializer_list<ErrorMessageEntry> entries)
    : defaultEntry_{1, 1, module, 2, &defaultMessage, 1}, entries_(entries) {
    for (ErrorMessageEntry& entry : entries_)
        entry.module = module;
}

const ErrorMessageEntry& ErrorMessageTable::find(std::int32_t code) const {
    for (const ErrorMessageEntry& entry : entries_) {
        if (entry.firstCode <= code && code <= entry.lastCode)
            return entry;
    }
    return defaultEntry_;
}

const ErrorMessageEntry& findErrorMessage(std::int32_t code, ModuleId module) {
    return errorMessageTable(module).find(code);
}

const ErrorMessageEntry& defaultErrorMessageEntry() {
    return errorMessageTable(ModuleId{0}).defaultEntry();
}

std::string errorMessageText(const ErrorMessageEntry& entry) {
    return LocalizedText(*entry.message).text();
}

const StoredMessage& problemTypeName(std::int32_t problemType) {
    static constexpr std::array names{&msg::kProblemTypeSetup, &msg::kProblemTypeHost,
                                      &msg::kProblemTypePlugin};
    // A value outside 0 to 2 reads slot 2: -1 and 7 both give kProblemTypePlugin.
    return *names[problemType >= 0 && problemType <= 2 ? problemType : 2];
}

} // namespace me
