#pragma once

#include <memory>

// Where the host layer hands over to the trace reporter.

namespace me {

class CallContext;
class ErrorContext;
class SignalConnection;
class UserMessageQueue;

// Makes the problem report of the error pending in `errors` at once (global teardown).
void reportThreadErrorsNow(CallContext& context, ErrorContext& errors);
// Connects the queue to the reporter (priority 0), so that reports become notices. The queue
// keeps the connection and is unhooked when it is destroyed.
std::unique_ptr<SignalConnection> connectToTraceReporter(UserMessageQueue& queue);

} // namespace me
