/*
 * Turns a system crash record or an escaped C++ exception into an error of the calling thread. A
 * crash description is built from the code's name, the module that holds the faulting address, the
 * offset inside it and, for two memory faults, the access involved. Both kinds end in reportCrash
 * of the thread's error context, which ignores them while an earlier error is pending there. An
 * exception caught by a handler takes one more step: it is rethrown to get at its text.
 */
#include "runtime/errors/crash_report.h"

#include "messages/errors.h"
#include "runtime/errors/error_codes.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"

#include <cstdio>
#include <dlfcn.h>
#include <exception>

namespace me {
namespace {

// The rows are keyed by signed 32-bit values, so 0xC0000005 is stored as -1073741819.
// exceptionCodeName makes the same cast before its lookup; without it the high codes would not
// match.
constexpr CodeTextRow kExceptionCodes[] = {
    {static_cast<std::int32_t>(0xC0000005u), "EXCEPTION_ACCESS_VIOLATION"},
    {static_cast<std::int32_t>(0x80000002u), "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {static_cast<std::int32_t>(0x80000003u), "EXCEPTION_BREAKPOINT"},
    {static_cast<std::int32_t>(0x80000004u), "EXCEPTION_SINGLE_STEP"},
    {static_cast<std::int32_t>(0xC000008Cu), "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {static_cast<std::int32_t>(0xC000008Du), "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {static_cast<std::int32_t>(0xC000008Eu), "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {static_cast<std::int32_t>(0xC000008Fu), "EXCEPTION_FLT_INEXACT_RESULT"},
    {static_cast<std::int32_t>(0xC0000090u), "EXCEPTION_FLT_INVALID_OPERATION"},
    {static_cast<std::int32_t>(0xC0000091u), "EXCEPTION_FLT_OVERFLOW"},
    {static_cast<std::int32_t>(0xC0000092u), "EXCEPTION_FLT_STACK_CHECK"},
    {static_cast<std::int32_t>(0xC0000093u), "EXCEPTION_FLT_UNDERFLOW"},
    {static_cast<std::int32_t>(0xC0000094u), "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {static_cast<std::int32_t>(0xC0000095u), "EXCEPTION_INT_OVERFLOW"},
    {static_cast<std::int32_t>(0xC0000096u), "EXCEPTION_PRIV_INSTRUCTION"},
    {static_cast<std::int32_t>(0xC0000006u), "EXCEPTION_IN_PAGE_ERROR"},
    {static_cast<std::int32_t>(0xC000001Du), "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {static_cast<std::int32_t>(0xC0000025u), "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {static_cast<std::int32_t>(0xC00000FDu), "EXCEPTION_STACK_OVERFLOW"},
    {static_cast<std::int32_t>(0xC0000026u), "EXCEPTION_INVALID_DISPOSITION"},
    {static_cast<std::int32_t>(0x80000001u), "EXCEPTION_GUARD_PAGE"},
    {static_cast<std::int32_t>(0xC0000008u), "EXCEPTION_INVALID_HANDLE"},
};
static_assert(std::size(kExceptionCodes) == 22);

// Writes no "0x" and no leading zeros, so 0 gives "0". A 64-bit value needs at most 16 digits and
// the terminator, which fits the buffer.
std::string hexText(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// Expects the information words of an access violation or in-page error; reportStructuredException
// calls it for those two codes only. An access kind without its own wording is shown as its
// number.
std::string accessText(const CrashRecord& record) {
    const StoredMessage* kind = nullptr;
    switch (record.info[0]) {
    case 0:
        kind = &msg::kCrashAccessRead;
        break;
    case 1:
        kind = &msg::kCrashAccessWrite;
        break;
    case 8:
        kind = &msg::kCrashAccessExecute;
        break;
    default:
        break;
    }
    LocalizedText access(msg::kCrashAccess);
    if (kind != nullptr)
        access.argStoredText('k', *kind);
    else
        access.argText('k', LocalizedText(msg::kCrashAccessOther).argUInt64('n', record.info[0]));
    access.argString('a', hexText(record.info[1]));
    std::string text = access.text();
    if (record.code == kInPageError)
        text += LocalizedText(msg::kCrashInPageStatus).argUInt64('s', record.info[2]).text();
    return text;
}

} // namespace

const CodeTextTable& exceptionCodeTable() {
    static constexpr CodeTextTable table(kExceptionCodes);
    return table;
}

// Returns the stored function itself, so assigning through the reference changes the text of later
// lookups. The initial one pads to eight digits: code 0x12 gives "0x00000012".
CodeTextFallback& exceptionCodeFallback() {
    static CodeTextFallback fallback = [](std::int32_t code) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
        return std::string(text);
    };
    return fallback;
}

bool exceptionCodeName(std::uint32_t code, std::string& name) {
    return exceptionCodeTable().find(static_cast<std::int32_t>(code), name,
                                     exceptionCodeFallback());
}

// The lookup's result is dropped because a code outside the table still gets a text from the
// fallback.
std::string exceptionCodeName(std::uint32_t code) {
    std::string name;
    exceptionCodeName(code, name);
    return name;
}

ModuleOfAddress moduleOfAddress(std::uintptr_t address) {
    ModuleOfAddress module;
    Dl_info info{};
    // dladdr returns 0 on failure, and base then stays 0. A module found without a name keeps its
    // real base and gets only the substitute path.
    if (dladdr(reinterpret_cast<const void*>(address), &info) != 0) {
        module.base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
        if (info.dli_fname != nullptr && info.dli_fname[0] != '\0')
            module.path = info.dli_fname;
    }
    if (module.path.empty())
        module.path = LocalizedText(msg::kCrashUnknownModule).text();
    const std::size_t slash = module.path.rfind('/');
    // "/opt/a/b.so" gives "b.so"; a path without a slash is used whole.
    module.fileName = slash == std::string::npos ? module.path : module.path.substr(slash + 1);
    return module;
}

std::int32_t reportStructuredException(const CrashRecord& record) {
    const ModuleOfAddress module = moduleOfAddress(record.address);
    // The offset stays the same wherever the module was loaded: address 0x7f0000001234 with base
    // 0x7f0000000000 gives "1234". For an unknown module the base is 0, so the full address
    // appears instead.
    std::string info = LocalizedText(msg::kCrashAt)
                           .argString('n', exceptionCodeName(record.code))
                           .argString('m', module.fileName)
                           .argString('o', hexText(record.address - module.base))
                           .text();
    if (record.code == kAccessViolation || record.code == kInPageError)
        info += accessText(record);
    currentErrorContext().reportCrash(CrashKind::kCrash, code::kCrash, info);
    // Returned even when a pending error kept reportCrash from recording anything.
    return 1;
}

// Composing the text allocates and may throw, and an exception leaving a noexcept function would
// end the process, so the whole body sits in a try block.
void reportUncaughtException(const char* text) noexcept {
    try {
        std::string info = LocalizedText(msg::kExceptionInfoPrefix).text();
        info +=
            text != nullptr ? std::string(text) : LocalizedText(msg::kExceptionInfoNoText).text();
        currentErrorContext().reportCrash(CrashKind::kException, code::kException, info);
    } catch (...) {
        // Out of memory while describing it: the thread keeps what it could record.
    }
}

void reportCurrentException() noexcept {
    try {
        // A bare throw raises the exception being handled again so that its type can be matched;
        // with none active it calls std::terminate.
        throw;
    } catch (const std::exception& e) {
        reportUncaughtException(e.what());
    } catch (...) {
        // A thrown value not derived from std::exception, such as an int, offers no text, so null
        // selects the fixed one.
        reportUncaughtException(nullptr);
    }
}

} // namespace me
