#pragma once

#include <memory>

// Where the host layer reaches the trace reporter, which sits above it: the report layer
// installs the connector when the library loads.

namespace me {

class SignalConnection;
class UserMessageQueue;

// Connects the queue to the reporter (priority 0) and returns the connection, which the queue
// keeps: destroying it unhooks the queue.
using QueueConnector = std::unique_ptr<SignalConnection> (*)(UserMessageQueue& queue);
void setQueueConnector(QueueConnector connector);

// The installed connector's connection; none while nothing is installed.
std::unique_ptr<SignalConnection> connectToTraceReporter(UserMessageQueue& queue);

} // namespace me
