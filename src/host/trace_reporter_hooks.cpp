#include "host/trace_reporter_hooks.h"

namespace me {

void reportThreadErrorsNow(CallContext&, ErrorContext&) {}

void connectToTraceReporter(UserMessageQueue&) {}

} // namespace me
