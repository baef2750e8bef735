#pragma once

#include "runtime/errors/error_ids.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace me {

struct ErrorMessageEntry;
class ThreadTraceBuffer;
class TraceEvent;
class TraceScope;

// The detail code of a report that has none.
inline constexpr std::uint32_t kNoDetail = 0x80000000u;

// What closing a nested error context does with the error pending in it.
enum class PendingError { kPropagate, kDrop };

// What a crash report stands for: a crash the system caught, or an exception that escaped.
enum class CrashKind { kCrash, kException };

// The text argument of a report: a message (empty: the message table's default text) and a
// detail appended to it. ErrorText().setMessage(m).setDetail(d) builds one in an expression.
struct ErrorText {
    std::string message;
    std::string detail;

    ErrorText& setMessage(std::string text) {
        message = std::move(text);
        return *this;
    }
    ErrorText& setDetail(std::string text) {
        detail = std::move(text);
        return *this;
    }
};

// One reported error, or the clear state.
class ErrorRecord {
public:
    ErrorRecord();
    // A copy holds no trace event: the event lives in the reporting thread's trace, which may
    // be freed while the copy is still kept (by the trace reporter, say). Moves keep it.
    ErrorRecord(const ErrorRecord& other);
    ErrorRecord& operator=(const ErrorRecord& other);
    ErrorRecord(ErrorRecord&&) noexcept = default;
    ErrorRecord& operator=(ErrorRecord&&) noexcept = default;

    // Fills the record: the message entry of (code, module), the text from `text` or, when its
    // message is empty, the entry's default message, then the detail after a separator.
    // The event is left as it was.
    void set(ErrorCode code, std::uint32_t detail, ModuleId module, SourceLine line,
             std::uint32_t tag, const ErrorText& text);
    void reset();

    // The error event of this record in the owner's trace; null when none, and in copies.
    TraceEvent* event() const { return event_; }

    bool clear = true;
    std::uint32_t code = 0;
    std::uint32_t detail = kNoDetail;
    std::string text;
    const ErrorMessageEntry* message; // never null
    ModuleId module{};
    std::uint32_t line = 0;
    std::uint32_t tag; // the tag of the scope in which the error was reported; "Unkn" when none

private:
    friend class ErrorContext;
    TraceEvent* event_ = nullptr;
};

// The three characters between a message and its detail.
inline constexpr std::string_view kDetailSeparator = " - ";
// A record's text: the given message or, when it is empty, the entry's default message; then
// the detail, after the separator when there is text before it.
std::string composeErrorText(const ErrorText& text, const ErrorMessageEntry& entry);

// The per-thread error state: a stack of records, the base record first. The first error
// reported into the top record stays until it is cleared, handed outward or dropped. Used by
// one thread at a time, without a lock.
class ErrorContext {
public:
    explicit ErrorContext(ThreadTraceBuffer& owner);
    ErrorContext(const ErrorContext&) = delete;
    ErrorContext& operator=(const ErrorContext&) = delete;

    bool isClear() const { return records_.back().clear; }
    // The top record. The reference goes stale when a nested context is pushed.
    ErrorRecord& top() { return records_.back(); }
    const ErrorRecord& top() const { return records_.back(); }
    // Records on the stack, the base record included.
    std::size_t size() const { return records_.size(); }
    ThreadTraceBuffer& owner() const { return owner_; }

    // Reports an error unless one is pending: fills the top record and traces an "Errr" event
    // with the fields EC, ER (only with a detail), EG, EL, EF and ET.
    void report(ErrorCode code, std::uint32_t detail, ModuleId module, SourceLine line,
                TraceScope& scope, const ErrorText& text = {});
    // A crash (code 11000, tag "Crsh") or an uncaught exception (11001, "Excp") of module 10,
    // unless an error is pending. Reuses the oldest exception-passing event of the trace.
    void reportCrash(CrashKind kind, ErrorCode code, std::string_view info);
    // Fills the top record whether or not it is clear and attaches an error event (the oldest
    // exception-passing one when reuseException finds one, else a new one), without fields.
    TraceEvent* setError(ErrorCode code, std::uint32_t detail, ModuleId module, SourceLine line,
                         std::uint32_t tag, const ErrorText& text, std::uint32_t eventTag,
                         bool reuseException);

    void push();
    // Removes the top record (never the base record). Its error goes to the record below when
    // propagate is true and that record is clear; otherwise it is traced as dropped.
    void pop(PendingError onClose);
    // Forgets the top record's error, tracing it as dropped.
    void clear();

    // Takes over the final error of another context (a worker's that ran in a trace of its
    // own): as a propagating pop would from a nested record.
    void takeOver(const ErrorContext& other);

private:
    TraceEvent& attachErrorEvent(ErrorRecord& record, std::uint32_t eventTag, bool reuseException);
    void handOver(ErrorRecord& from, ErrorRecord& to, bool propagate);

    std::vector<ErrorRecord> records_;
    ThreadTraceBuffer& owner_;
};

// The calling thread's context; made with the thread's trace buffer on first use.
ErrorContext& currentErrorContext();

// Opens a nested error context of the calling thread; closing it hands a pending error
// outward (propagate) or drops it. Destroy on the creating thread, in reverse order.
class ErrorScope {
public:
    explicit ErrorScope(PendingError onClose);
    ~ErrorScope();
    ErrorScope(const ErrorScope&) = delete;
    ErrorScope& operator=(const ErrorScope&) = delete;

    void setOnClose(PendingError onClose) { onClose_ = onClose; }
    PendingError onClose() const { return onClose_; }
    ErrorContext& context() const { return context_; }

private:
    ErrorContext& context_;
    PendingError onClose_;
};

// The outcome of one render as the trace reporter keeps it.
struct StatusRecord {
    StatusRecord();
    // Clears ok; the text is `text` or, when none is given, the entry's default message.
    void set(ErrorCode code, ModuleId module, std::optional<std::string> text = std::nullopt);
    void reset();
    bool isOk() const { return ok; }

    bool ok = true;
    std::uint32_t code = 0;
    std::string text;
    const ErrorMessageEntry* message; // never null
    ModuleId module{};
};

// The name written with every report of a module id; every unknown id has one default name.
std::string moduleSourceName(ModuleId module);

// The checked-call pattern: skipped (false) while an error is pending; otherwise runs the call
// and reports a result other than 0 under the module and line, with the entry's default text.
template <class Call>
[[nodiscard]] bool checkHostCall(Call&& call, ModuleId module, SourceLine line, TraceScope& scope) {
    ErrorContext& errors = currentErrorContext();
    if (!errors.isClear())
        return false;
    const auto result = call();
    if (result == 0)
        return true;
    errors.report(errorCodeFrom(result), kNoDetail, module, line, scope);
    return false;
}

} // namespace me
