#pragma once

#include "runtime/errors/error_ids.h"
#include "runtime/text/stored_message.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace me {

// One range of error codes of a module with its default message, the kind of problem shown to
// the user (0, 1 or 2) and the hint that the user notice adds (0, 1 or 2).
struct ErrorMessageEntry {
    std::int32_t firstCode = 1;
    std::int32_t lastCode = 1;
    std::int32_t module = 0;
    std::int32_t problemType = 2;
    const StoredMessage* message = nullptr; // never null in a table
    std::int32_t hintKind = 1;
};

// The message table of one module: a default entry and ranges searched in order.
class ErrorMessageTable {
public:
    // The entries' module fields are set to `module`; the default entry takes the shared
    // default message, or `defaultMessage` in the second form.
    ErrorMessageTable(std::int32_t module, std::initializer_list<ErrorMessageEntry> entries);
    ErrorMessageTable(std::int32_t module, const StoredMessage& defaultMessage,
                      std::initializer_list<ErrorMessageEntry> entries);

    std::int32_t module() const { return defaultEntry_.module; }
    const ErrorMessageEntry& defaultEntry() const { return defaultEntry_; }
    std::span<const ErrorMessageEntry> entries() const { return entries_; }
    // The first entry whose range holds the code; the default entry when none does.
    const ErrorMessageEntry& find(std::int32_t code) const;

private:
    ErrorMessageEntry defaultEntry_;
    std::vector<ErrorMessageEntry> entries_;
};

// The table of a module id; the default table (no entries) for an id without one.
const ErrorMessageTable& errorMessageTable(ModuleId module);
const ErrorMessageEntry& findErrorMessage(std::int32_t code, ModuleId module);
// The default table's default entry: the message entry of every clear record.
const ErrorMessageEntry& defaultErrorMessageEntry();
// The narrow text of the entry's message in the current language.
std::string errorMessageText(const ErrorMessageEntry& entry);

// The problem type of an entry as a stored message (types 0, 1 and 2).
const StoredMessage& problemTypeName(std::int32_t problemType);

} // namespace me
