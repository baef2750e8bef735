#pragma once

#include "runtime/text/code_text_table.h"

#include <cstdint>
#include <string>

namespace me {

// What the system tells of a structured exception (a crash): its code, the faulting address
// and up to three information words (for an access violation: the access kind, the address
// accessed and, for an in-page error, the status that caused it).
struct CrashRecord {
    std::uint32_t code = 0;
    std::uintptr_t address = 0;
    std::uint64_t info[3] = {};
};

inline constexpr std::uint32_t kAccessViolation = 0xC0000005u;
inline constexpr std::uint32_t kInPageError = 0xC0000006u;

// Records a crash of the calling traced thread as error 11000 (tag "Crsh") with a description
// of the record; returns 1 (run the handler).
std::int32_t reportStructuredException(const CrashRecord& record);
// Records an uncaught exception of the calling traced thread as error 11001 (tag "Excp"),
// with the exception's text, or a fixed text when it has none (null).
void reportUncaughtException(const char* text) noexcept;
// The same for the exception being handled; call it only inside a catch block.
void reportCurrentException() noexcept;

// The name of a structured-exception code; codes outside the table go to the fallback, which
// writes "0x" and eight hexadecimal digits unless it was replaced.
std::string exceptionCodeName(std::uint32_t code);
bool exceptionCodeName(std::uint32_t code, std::string& name);
CodeTextFallback& exceptionCodeFallback();
const CodeTextTable& exceptionCodeTable();

struct ModuleOfAddress {
    std::string path;     // a fixed text when the module has no readable name
    std::string fileName; // the part after the last '/'
    std::uintptr_t base = 0;
};
ModuleOfAddress moduleOfAddress(std::uintptr_t address);

} // namespace me
