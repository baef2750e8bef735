/*
 * Brackets a stretch of code with an event in the calling thread's trace buffer; leaving the scope
 * ends the event unless it was attached.
 */
#include "runtime/trace_scope.h"

#include "runtime/log.h"
#include "runtime/thread_trace.h"
#include "runtime/trace_log.h"

#include <exception>

namespace me {

TraceScope::TraceScope(TraceTag tag)
    : buffer_(&currentThreadTraceBuffer()), event_(&buffer_->beginEvent(tag.value)),
      uncaught_(std::uncaught_exceptions()), attached_(false) {
    if (isLogEnabled(0))
        logScopeEnter(tag.value);
}

TraceScope::TraceScope(TraceEvent& attached)
    : buffer_(&currentThreadTraceBuffer()), event_(&attached),
      uncaught_(std::uncaught_exceptions()), attached_(true) {}

TraceScope::~TraceScope() {
    if (isLogEnabled(0))
        logScopeLeave(event_->tag());
    // Comparing with the count at construction keeps a scope opened during unwinding from
    // reporting the older exception.
    if (std::uncaught_exceptions() > uncaught_)
        buffer_->pushExceptionPassing();
    if (!attached_)
        buffer_->endEvent(*event_);
}

} // namespace me
