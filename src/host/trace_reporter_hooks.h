#pragma once

// Where the host layer hands over to the trace reporter. Both do nothing until the reporter is
// part of the plug-in; then they call it.

namespace me {

class CallContext;
class ErrorContext;
class UserMessageQueue;

// Makes the problem report of the error pending in `errors` at once (global teardown).
void reportThreadErrorsNow(CallContext& context, ErrorContext& errors);
// Connects the queue to the reporter (priority 0), so that reports become notices.
void connectToTraceReporter(UserMessageQueue& queue);

} // namespace me
