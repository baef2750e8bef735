#pragma once

#include "host/command_observers.h"

namespace me {

class CallContext;

// Told after each run of a stage, with the stage's arguments.
template <class Context, class Extra>
class RenderObserver : public SignalConnection {
public:
    virtual void stageRan(CallContext& call, Context& context, Extra& extra) = 0;
};

// One stage of a frame's render: its own work, then its observers.
template <class Context, class Extra>
class RenderStage {
public:
    using Observer = RenderObserver<Context, Extra>;

    RenderStage() = default;
    RenderStage(const RenderStage&) = delete;
    RenderStage& operator=(const RenderStage&) = delete;
    virtual ~RenderStage() = default;

    // The observers run on a copy of their list, outside its lock, so they may connect or
    // disconnect observers; one disconnected or destroyed by an earlier one is skipped.
    void run(CallContext& call, Context& context, Extra& extra) {
        prepareFrame(call, context, extra);
        observers_.notify([&](Observer& observer) { observer.stageRan(call, context, extra); });
    }

    ObserverSignal<Observer>& renderObservers() { return observers_; }

protected:
    virtual void prepareFrame(CallContext& call, Context& context, Extra& extra) = 0;

private:
    ObserverSignal<Observer> observers_;
};

} // namespace me
