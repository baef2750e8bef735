/*
 * Keeps a thread's errors as a stack of records and mirrors them as events in the owner's trace.
 * Reports go into the top record, where report and reportCrash leave a pending error alone while
 * setError replaces it. Closing a nested record either moves its error to the record below or
 * traces it as dropped. A record points to its event without owning it, and plain copies lose that
 * pointer, so code that hands an error on has to carry it over separately.
 */
#include "runtime/errors/error_context.h"

#include "runtime/errors/error_messages.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_clock.h"
#include "runtime/trace/trace_scope.h"

namespace me {
namespace {

constexpr std::uint32_t kUnknownTag = traceTag("Unkn");

} // namespace

// Message "Load failed" with detail "code 5" gives "Load failed - code 5". If the default message
// is empty too, the detail stands alone.
std::string composeErrorText(const ErrorText& text, const ErrorMessageEntry& entry) {
    std::string out = text.message.empty() ? errorMessageText(entry) : text.message;
    if (!text.detail.empty()) {
        if (!out.empty())
            out += kDetailSeparator;
        out += text.detail;
    }
    return out;
}

ErrorRecord::ErrorRecord() : message(&defaultErrorMessageEntry()), tag(kUnknownTag) {}

// event_ is left out of the list on purpose and so starts null. A field added to the class must be
// added here too, or copies will lose its value.
ErrorRecord::ErrorRecord(const ErrorRecord& other)
    : clear(other.clear), code(other.code), detail(other.detail), text(other.text),
      message(other.message), module(other.module), line(other.line), tag(other.tag) {}

// Copying first and then moving leaves this record unchanged if the copy throws, and sets event_
// to the copy's null. The self-check keeps a self-assignment from losing the event.
ErrorRecord& ErrorRecord::operator=(const ErrorRecord& other) {
    if (this != &other) {
        ErrorRecord copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void ErrorRecord::set(ErrorCode newCode, std::uint32_t newDetail, ModuleId newModule,
                      SourceLine newLine, std::uint32_t newTag, const ErrorText& newText) {
    clear = false;
    code = static_cast<std::uint32_t>(newCode);
    detail = newDetail;
    // The entry has to be found before the text is composed, since it supplies the default
    // message.
    message = &findErrorMessage(static_cast<std::int32_t>(code), newModule);
    text = composeErrorText(newText, *message);
    module = newModule;
    line = newLine.value;
    tag = newTag;
}

void ErrorRecord::reset() {
    *this = ErrorRecord();
}

// Starts with the base record, which pop never removes, so back() is valid throughout.
ErrorContext::ErrorContext(ThreadTraceBuffer& owner) : records_(1), owner_(owner) {}

TraceEvent& ErrorContext::attachErrorEvent(ErrorRecord& record, std::uint32_t eventTag,
                                           bool reuseException) {
    TraceEvent* event = reuseException ? owner_.findExceptionEvent(eventTag) : nullptr;
    if (event == nullptr)
        event = &owner_.pushErrorEvent(eventTag);
    record.event_ = event;
    return *event;
}

void ErrorContext::report(ErrorCode code, std::uint32_t detail, ModuleId module, SourceLine line,
                          TraceScope& scope, const ErrorText& text) {
    ErrorRecord& record = records_.back();
    if (!record.clear)
        return;
    record.set(code, detail, module, line, scope.tag(), text);
    TraceScope fields = TraceScope::attach(attachErrorEvent(record, traceTag("Errr"), false));
    fields.addInt("EC", static_cast<std::int32_t>(record.code));
    // Only the kNoDetail marker leaves the field out; a detail of 0 is written.
    if (detail != kNoDetail)
        fields.addInt("ER", static_cast<std::int32_t>(detail));
    fields.addText("EG", moduleSourceName(module));
    fields.addInt("EL", static_cast<std::int32_t>(record.line));
    fields.addText("EF", traceTagText(record.tag));
    fields.addTime("ET", msSinceProcessStart());
}

void ErrorContext::reportCrash(CrashKind kind, ErrorCode code, std::string_view info) {
    ErrorRecord& record = records_.back();
    if (!record.clear)
        return;
    const std::uint32_t tag = kind == CrashKind::kCrash ? traceTag("Crsh") : traceTag("Excp");
    // The empty ErrorText gives the record the default message; the description in info goes only
    // to the event's CI field.
    record.set(code, kNoDetail, module::kRuntime, SourceLine(0), tag, ErrorText());
    TraceScope fields = TraceScope::attach(attachErrorEvent(record, tag, true));
    fields.addInt("EC", static_cast<std::int32_t>(record.code));
    fields.addText("CI", info);
    fields.addTime("ET", msSinceProcessStart());
}

TraceEvent* ErrorContext::setError(ErrorCode code, std::uint32_t detail, ModuleId module,
                                   SourceLine line, std::uint32_t tag, const ErrorText& text,
                                   std::uint32_t eventTag, bool reuseException) {
    ErrorRecord& record = records_.back();
    record.set(code, detail, module, line, tag, text);
    return &attachErrorEvent(record, eventTag, reuseException);
}

// Growth of the vector moves the records because their move constructor is noexcept; copying them
// would clear their event pointers.
void ErrorContext::push() {
    records_.emplace_back();
}

// With both records holding an error, the outer one wins and the inner one is traced as dropped.
// An error without an event disappears untraced.
void ErrorContext::handOver(ErrorRecord& from, ErrorRecord& to, bool propagate) {
    if (from.clear)
        return;
    if (propagate && to.clear) {
        to = from;
        // The copy assignment above has just cleared the event pointer, so it is restored
        // afterwards.
        to.event_ = from.event_;
    } else if (from.event_ != nullptr) {
        owner_.pushErrorDropped(*from.event_);
    }
}

void ErrorContext::pop(PendingError onClose) {
    if (records_.size() == 1)
        return;
    handOver(records_.back(), records_[records_.size() - 2], onClose == PendingError::kPropagate);
    records_.pop_back();
}

void ErrorContext::clear() {
    ErrorRecord& record = records_.back();
    if (record.clear)
        return;
    // Must come before the reset, which clears the event pointer.
    if (record.event_ != nullptr)
        owner_.pushErrorDropped(*record.event_);
    record.reset();
}

// Reads only the other context's base record, so its nested errors must have been popped outward
// first. The event pointer taken over still refers to the other trace, which must outlive its use
// here.
void ErrorContext::takeOver(const ErrorContext& other) {
    ErrorRecord from = other.records_.front();
    from.event_ = other.records_.front().event_;
    handOver(from, records_.back(), true);
}

ErrorScope::ErrorScope(PendingError onClose) : context_(currentErrorContext()), onClose_(onClose) {
    context_.push();
}

// Reads onClose_ only now, so a setOnClose call made at any time during the scope takes effect.
ErrorScope::~ErrorScope() {
    context_.pop(onClose_);
}

StatusRecord::StatusRecord() : message(&defaultErrorMessageEntry()) {}

void StatusRecord::set(ErrorCode newCode, ModuleId newModule, std::optional<std::string> newText) {
    ok = false;
    code = static_cast<std::uint32_t>(newCode);
    message = &findErrorMessage(static_cast<std::int32_t>(code), newModule);
    // A given but empty text is kept empty, whereas ErrorRecord::set replaces an empty message
    // with the default.
    text = newText ? std::move(*newText) : errorMessageText(*message);
    module = newModule;
}

void StatusRecord::reset() {
    *this = StatusRecord();
}

} // namespace me
