#include "gpu/passes/upload/render_stage.h"
#include "host/call_context.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace me {
namespace {

using Log = std::vector<std::string>;
struct Frame {
    int number = 0;
};

struct Stage final : RenderStage<Log, Frame> {
    void prepareFrame(CallContext&, Log& log, Frame& frame) override {
        log.push_back("stage " + std::to_string(frame.number));
    }
};

struct Recorder : Stage::Observer {
    explicit Recorder(std::string name) : name(std::move(name)) {}
    void stageRan(CallContext&, Log& log, Frame& frame) override {
        log.push_back(name + " " + std::to_string(frame.number));
        if (then)
            then();
    }
    std::string name;
    std::function<void()> then;
};

TEST(RenderStage, RunsItsOwnWorkThenItsObserversInPriorityOrder) {
    Stage stage;
    Recorder late("late"), early("early");
    stage.renderObservers().connect(late, 5);
    stage.renderObservers().connect(early, 1);
    CallContext call;
    Log log;
    Frame frame{7};
    stage.run(call, log, frame);
    EXPECT_EQ(log, (Log{"stage 7", "early 7", "late 7"}));
}

// Observers change the list while they run: one destroyed or disconnected by an earlier one is
// not called (the sanitizers see any touch of the destroyed one), and one connected meanwhile
// waits for the next run.
TEST(RenderStage, ObserversMayChangeTheListWhileTheyRun) {
    Stage stage;
    Recorder first("first"), third("third"), added("added");
    auto second = std::make_unique<Recorder>("second");
    first.then = [&] {
        second.reset();
        stage.renderObservers().disconnect(third);
        stage.renderObservers().connect(added, 9);
    };
    stage.renderObservers().connect(first, 0);
    stage.renderObservers().connect(*second, 1);
    stage.renderObservers().connect(third, 2);
    CallContext call;
    Log log;
    Frame frame{1};
    stage.run(call, log, frame);
    EXPECT_EQ(log, (Log{"stage 1", "first 1"}));
    log.clear();
    stage.run(call, log, frame);
    EXPECT_EQ(log, (Log{"stage 1", "first 1", "added 1"}));
}

} // namespace
} // namespace me
