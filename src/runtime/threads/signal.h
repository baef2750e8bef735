#pragma once

#include "platform/lock.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace me {

class Signal;

// The observer side of a Signal: an observer interface derives from it and adds the
// operations its subject calls. Connected to at most one signal, which does not own it;
// destroying it unhooks it.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    virtual ~SignalConnection();

    void connectTo(Signal& signal, std::int32_t priority);
    Signal* signal() const { return signal_.load(std::memory_order_acquire); }

private:
    friend class Signal;
    // Written only under the lock of the signal it names.
    std::atomic<Signal*> signal_{nullptr};
};

// An observer list ordered by ascending priority; among equal priorities the most recently
// connected comes first. Subjects notify on a copy of the list, so observers run without the
// lock and may connect or disconnect meanwhile; one that an earlier observer disconnected or
// destroyed is skipped.
class Signal {
public:
    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    // Leaves every connection unconnected; the connections themselves live on.
    virtual ~Signal();

    // Connects (again, at the new priority when already connected here), then runs onConnect.
    void connect(SignalConnection& connection, std::int32_t priority);
    void disconnect(SignalConnection& connection);
    std::vector<SignalConnection*> connections() const;

    // Calls f(observer) on a copy of the list, in order, for each observer still connected when
    // its turn comes. Observer is the subject's interface.
    template <class Observer, class F>
    void notify(F&& f) const {
        for (SignalConnection* connection : connections())
            if (holds(connection))
                f(static_cast<Observer&>(*connection));
    }
    // Whether the connection is in the list; the pointer is compared, never followed, so it may
    // name an observer destroyed since it was copied.
    bool holds(const SignalConnection* connection) const;

protected:
    // Runs after a connection was added, on the connecting thread, without this signal's lock
    // held, so that it may take locks that are otherwise taken before this one.
    virtual void onConnect(SignalConnection& connection);

private:
    friend class SignalConnection;
    void eraseLocked(SignalConnection& connection);

    std::vector<std::pair<std::int32_t, SignalConnection*>> entries_;
    mutable Mutex lock_;
};

} // namespace me
