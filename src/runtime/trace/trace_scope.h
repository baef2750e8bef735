#pragma once

#include "runtime/errors/uncaught_exceptions.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_event.h"
#include "runtime/trace/trace_log.h"

#include <cstdint>
#include <string_view>

namespace me {

// Opens a traced region of the calling thread on construction and closes it on destruction:
// an enter entry with a new scope event, then (after the fields the region adds) a leave entry.
// When the region is left by an exception, an exception-passing entry comes before the leave
// entry. Lives on the stack of the traced function and must be closed on the thread that
// opened it, in reverse order of opening.
class TraceScope {
public:
    explicit TraceScope(TraceTag tag);
    // A scope over an existing event (an error event): adds fields to it, pushes no entry.
    static TraceScope attach(TraceEvent& event) { return TraceScope(event); }
    ~TraceScope();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    TraceEvent& event() const { return *event_; }
    std::uint32_t tag() const { return event_->tag(); }

    TraceScope& addInt(TraceKey key, std::int32_t value, std::uint8_t format = kDecimal) {
        event_->addInt(key, value, format);
        return *this;
    }
    TraceScope& addInt64(TraceKey key, std::int64_t value, std::uint8_t format = kDecimal) {
        event_->addInt64(key, value, format);
        return *this;
    }
    TraceScope& addUInt32(TraceKey key, std::uint32_t value, std::uint8_t format = kDecimal) {
        event_->addUInt32(key, value, format);
        return *this;
    }
    TraceScope& addUInt64(TraceKey key, std::uint64_t value, std::uint8_t format = kDecimal) {
        event_->addUInt64(key, value, format);
        return *this;
    }
    TraceScope& addBool(TraceKey key, bool value) {
        event_->addBool(key, value);
        return *this;
    }
    TraceScope& addChar(TraceKey key, char value) {
        event_->addChar(key, value);
        return *this;
    }
    TraceScope& addFloat(TraceKey key, float value) {
        event_->addFloat(key, value);
        return *this;
    }
    TraceScope& addText(TraceKey key, std::string_view value) {
        event_->addText(key, value);
        return *this;
    }
    TraceScope& addCString(TraceKey key, const char* value) {
        event_->addCString(key, value);
        return *this;
    }
    TraceScope& addHandle(TraceKey key, std::uint64_t value) {
        event_->addHandle(key, value);
        return *this;
    }
    TraceScope& addHandle(TraceKey key, const void* value) {
        event_->addHandle(key, value);
        return *this;
    }
    TraceScope& addTime(TraceKey key, std::int64_t milliseconds) {
        event_->addTime(key, milliseconds);
        return *this;
    }
    TraceScope& addMarker(TraceKey key) {
        event_->addMarker(key);
        return *this;
    }

private:
    explicit TraceScope(TraceEvent& attached);

    ThreadTraceBuffer* buffer_;
    TraceEvent* event_;
    // Exceptions in flight at the opening: only one thrown after it passes this scope.
    int uncaught_;
    bool attached_;
    // Whether the trace log was on at the opening; a log that stops meanwhile drops the line.
    bool logged_;
};

// Every traced function opens and closes a scope: inline.
inline TraceScope::TraceScope(TraceTag tag)
    : buffer_(&currentThreadTraceBuffer()), event_(&buffer_->beginEvent(tag.value)),
      uncaught_(uncaughtExceptionCount()), attached_(false), logged_(isLogEnabled(0)) {
    if (logged_)
        logScopeEnter(tag.value);
}

inline TraceScope::TraceScope(TraceEvent& attached)
    : buffer_(&currentThreadTraceBuffer()), event_(&attached), uncaught_(uncaughtExceptionCount()),
      attached_(true), logged_(isLogEnabled(0)) {}

inline TraceScope::~TraceScope() {
    if (logged_)
        logScopeLeave(event_->tag());
    if (uncaughtExceptionCount() > uncaught_)
        buffer_->pushExceptionPassing();
    if (!attached_)
        buffer_->endEvent(*event_);
}

} // namespace me
