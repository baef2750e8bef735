/*
 * Holds one process-wide connector pointer; the release store pairs with the acquire load, so a
 * thread that sees the connector also sees what the installing thread wrote before it.
 */
#include "host/trace_reporter_hooks.h"

#include "runtime/threads/signal.h"

#include <atomic>

namespace me {
namespace {

std::atomic<QueueConnector> gQueueConnector{nullptr};

} // namespace

void setQueueConnector(QueueConnector connector) {
    gQueueConnector.store(connector, std::memory_order_release);
}

std::unique_ptr<SignalConnection> connectToTraceReporter(UserMessageQueue& queue) {
    const QueueConnector connect = gQueueConnector.load(std::memory_order_acquire);
    return connect ? connect(queue) : nullptr;
}

} // namespace me
