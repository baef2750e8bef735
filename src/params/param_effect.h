#pragma once

#include "host/command_observers.h"
#include "runtime/values/version.h"

#include <atomic>

namespace me {

class CallContext;

// The effect as its parameter objects see it: the observer lists they connect to and the
// parameter version they compare with. The effect instance derives from it.
class ParamEffect {
public:
    virtual Version currentParamVersion(CallContext&) { return Version(); }

    // Ascending priority; among equal priorities the most recently connected first.
    ObserverSignal<ParamChangedObserver> paramChangedObservers;
    ObserverSignal<PropagationObserver> propagationObservers;
    ObserverSignal<UiUpdateObserver> uiUpdateObservers;
    ObserverSignal<CustomUiObserver> customUiObservers;
    // Set at parameter set-up by a parameter the host draws through the plug-in: the effect
    // then registers its custom user interface.
    std::atomic<bool> customUiHandled{false};

protected:
    ParamEffect() = default;
    ~ParamEffect() = default;
};

} // namespace me
