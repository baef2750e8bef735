#pragma once

// The observers of the host commands 13 to 15: one interface per list, each a SignalConnection
// with the operation the effect calls. An observer that watches two lists derives from both
// interfaces and so holds one connection for each.

#include "host/records/param_key.h"
#include "runtime/threads/signal.h"

#include <cstdint>
#include <set>

namespace me {

class CallContext;

// A Signal whose connections are all Observers: connecting takes only an Observer, so the
// notification's cast back to it always holds.
template <class Observer>
class ObserverSignal : public Signal {
public:
    void connect(Observer& observer, std::int32_t priority) { Signal::connect(observer, priority); }
    void disconnect(Observer& observer) { Signal::disconnect(observer); }
    // Calls f(observer) for each observer on a copy of the list, in list order.
    template <class F>
    void notify(F&& f) const {
        Signal::notify<Observer>(f);
    }
};

// Command 13, after the effect's own handling.
class ParamChangedObserver : public SignalConnection {
public:
    virtual void paramChanged(CallContext& context, const ParamKey& key) = 0;
};

// After a command that changed parameters, with every key it changed.
class PropagationObserver : public SignalConnection {
public:
    virtual void paramsPropagated(CallContext& context, const std::set<ParamKey>& keys) = 0;
};

// Command 14: the host accepts changes of the parameter controls.
class UiUpdateObserver : public SignalConnection {
public:
    virtual void onUpdateParamUi(CallContext& context) = 0;
};

// Command 15, with the event code mapped to 0 to 3 and the key of the event's parameter.
class CustomUiObserver : public SignalConnection {
public:
    // True when the observer handled the event.
    virtual bool customUiEvent(CallContext& context, int code, const ParamKey& key) = 0;
};

// Unhooks the connection from the signal it is connected to, if any.
inline void disconnectObserver(SignalConnection& connection) {
    if (Signal* signal = connection.signal())
        signal->disconnect(connection);
}

} // namespace me
