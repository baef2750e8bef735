#include "runtime/threads/signal.h"

#include <algorithm>

namespace me {

SignalConnection::~SignalConnection() {
    Signal* first = signal();
    if (first == nullptr)
        return;
    // The pointer may change until its signal's lock is held: take that lock, look again,
    // and take the lock of the signal found then as well (the same re-entrant lock when the
    // pointer held still).
    ScopedLock outer = first->lock_.lock();
    Signal* current = signal();
    if (current == nullptr)
        return;
    ScopedLock inner = current->lock_.lock();
    current->eraseLocked(*this);
    signal_.store(nullptr, std::memory_order_release);
}

void SignalConnection::connectTo(Signal& signal, std::int32_t priority) {
    signal.connect(*this, priority);
}

Signal::~Signal() {
    ScopedLock held = lock_.lock();
    for (const auto& entry : entries_)
        entry.second->signal_.store(nullptr, std::memory_order_release);
    entries_.clear();
}

void Signal::connect(SignalConnection& connection, std::int32_t priority) {
    {
        ScopedLock held = lock_.lock();
        eraseLocked(connection);
        const auto at = std::find_if(entries_.begin(), entries_.end(),
                                     [&](const auto& entry) { return entry.first >= priority; });
        entries_.insert(at, {priority, &connection});
        connection.signal_.store(this, std::memory_order_release);
    }
    onConnect(connection);
}

void Signal::disconnect(SignalConnection& connection) {
    ScopedLock held = lock_.lock();
    eraseLocked(connection);
    connection.signal_.store(nullptr, std::memory_order_release);
}

std::vector<SignalConnection*> Signal::connections() const {
    ScopedLock held = lock_.lock();
    std::vector<SignalConnection*> copy;
    copy.reserve(entries_.size());
    for (const auto& entry : entries_)
        copy.push_back(entry.second);
    return copy;
}

bool Signal::holds(const SignalConnection* connection) const {
    ScopedLock held = lock_.lock();
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& entry) { return entry.second == connection; });
}

void Signal::onConnect(SignalConnection&) {}

void Signal::eraseLocked(SignalConnection& connection) {
    const auto at = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const auto& entry) { return entry.second == &connection; });
    if (at != entries_.end())
        entries_.erase(at);
    // A signal in never-destroyed storage would otherwise keep its list's block past an unload.
    if (entries_.empty())
        decltype(entries_)().swap(entries_);
}

} // namespace me
