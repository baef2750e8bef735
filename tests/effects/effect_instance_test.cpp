// The effect instance from its config: the timing of a frame, the teardown of its reports, and
// the report button as the instance defines it.

#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "effects/effect_param_keys.h"
#include "effects/instance_services.h"
#include "effects/render/render_context.h"
#include "host/call_context.h"
#include "runtime/threads/signal.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace me {
namespace {

// One log shared by the fakes and the button's windows, so a test can check the order of calls
// across them. It lives as long as the process, which is why the fixture clears it before each
// test.
std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
}

class RecordingReports final : public InstanceReports {
public:
    void start() override { calls().push_back("start"); }
    void finishStatus() override { calls().push_back("finish"); }
    void releaseMonitor() override { calls().push_back("release"); }
    RenderStatisticsSink* statistics() override { return nullptr; }
};

// Moves through 0 for no report, 1 for one waiting and 2 for one acknowledged. Acknowledging
// changes 1 to 2 and leaves the other values alone. No connection comes back from watch, so a
// change of state announces nothing and the test has to call refresh itself.
class FakeReportState final : public ProblemReportState {
public:
    bool pending() override { return state == 1; }
    void acknowledge() override { state = state == 1 ? 2 : state; }
    std::unique_ptr<SignalConnection> watch(std::function<void(CallContext*)>) override {
        return nullptr;
    }
    int state = 0;
};

// Puts recording services in place for one test and the installed ones back after it.
class WithRecordingServices : public ::testing::Test {
protected:
    // The installed services are copied before the constructor's body replaces them; the
    // destructor has nothing else to restore from.
    WithRecordingServices() : saved_(instanceServices()) {
        calls().clear();
        InstanceServices services;
        // The id is ignored: whichever effect asks gets a new recorder, and its calls end up in
        // the shared log.
        services.openReports = [](std::uint32_t) -> std::unique_ptr<InstanceReports> {
            return std::make_unique<RecordingReports>();
        };
        services.reports = &reports;
        setInstanceServices(services);
    }
    // Members of a derived fixture are destroyed before this runs, so an effect held there is torn
    // down while the recording services are still in place.
    ~WithRecordingServices() override { setInstanceServices(saved_); }

    FakeReportState reports;

private:
    InstanceServices saved_;
};

EffectConfig configFor(std::uint32_t id) {
    EffectConfig config;
    config.id = id;
    return config;
}

class TimingTest : public WithRecordingServices {
protected:
    // Fills a new render context on each call, so no time or scale carries over from an earlier
    // request on the same effect.
    FrameTimingValues timing(EffectInstance& effect, double first, double third, double scale) {
        RenderContext render;
        render.timing.firstTime = first;
        render.timing.thirdTime = third;
        render.timing.timeScale = scale;
        return effect.frameTiming(CallContext::internal(), render, EffectInstance::kTimingRequest);
    }
};

TEST_F(TimingTest, TheFrameIsPlacedInItsLengthAndAFailedScaleGivesZeros) {
    EffectInstance effect(configFor(kModuleEffectId));
    ASSERT_FALSE(effect.alternativeTimeBase());
    // With scale 1 both halves agree: the length 4, the frame's time 2, and its share 2 / 4 = 0.5.
    EXPECT_EQ(timing(effect, 2.0, 4.0, 1.0),
              (FrameTimingValues{4.0f, 2.0f, 0.5f, 4.0f, 2.0f, 0.5f}));
    // A length of zero gives a share of 0 instead of a division by zero.
    EXPECT_EQ(timing(effect, 2.0, 0.0, 1.0)[2], 0.0f);
    // A scale of 0 zeroes the scaled times, but the last value is still 2 / 4 = 0.5 because the
    // share does not depend on the scale. The value at index 2 is just required to be finite.
    const FrameTimingValues failed = timing(effect, 2.0, 4.0, 0.0);
    for (const float value : failed)
        EXPECT_TRUE(std::isfinite(value));
    EXPECT_EQ(failed[0], 0.0f);
    EXPECT_EQ(failed[1], 0.0f);
    EXPECT_EQ(failed[3], 0.0f);
    EXPECT_EQ(failed[4], 0.0f);
    EXPECT_EQ(failed[5], 0.5f);
}

TEST_F(TimingTest, TheOlderTimeBaseTakesTheRequestOrItsOwnChoice) {
    // An effect of the catalogue with flagC 0 keeps the older conventions.
    std::uint32_t olderId = 0;
    std::size_t count = 0;
    // The id is searched for rather than written down, so the test survives changes to the table.
    // The loop runs to the end, so the last match wins; records with an odd mode are passed over.
    const EffectDescriptor* entries = effectCatalogue(&count);
    for (std::size_t i = 0; i < count; ++i)
        if (entries[i].flagC == 0 && (entries[i].mode & 1u) == 0)
            olderId = entries[i].id;
    // Zero is not a known effect id, so it can stand for nothing found.
    ASSERT_NE(olderId, 0u);
    EffectInstance effect(configFor(olderId));
    ASSERT_TRUE(effect.alternativeTimeBase());
    // Without a third time the request becomes 1: out5 = 1, out4 = out3 = out0 = 0.
    EXPECT_EQ(timing(effect, 2.0, 0.0, 1.0)[5], 1.0f);
    // First time 1, third time 4 and scale 2 give 1 / 4 = 0.25 and 4 / 2 = 2; the value at index 4
    // is 1 / 2 = 0.5.
    const FrameTimingValues values = timing(effect, 1.0, 4.0, 2.0);
    EXPECT_EQ(values[5], 0.25f); // A / C
    EXPECT_EQ(values[3], 2.0f);  // gain 1 times C / S
    EXPECT_EQ(values[4], 0.5f);
}

TEST_F(WithRecordingServices, TeardownRunsOnceInOrderAndTheDestructorDoesNotRepeatIt) {
    {
        // The inner block makes the destructor run before the log is checked, so a second finish
        // or release from it would show up.
        EffectInstance effect(configFor(kModuleEffectId));
        EXPECT_EQ(calls(), std::vector<std::string>{"start"});
        effect.teardownPluginState();
        effect.teardownPluginState();
    }
    EXPECT_EQ(calls(), (std::vector<std::string>{"start", "finish", "release"}));
    calls().clear();
    { EffectInstance effect(configFor(kModuleEffectId)); }
    EXPECT_EQ(calls(), (std::vector<std::string>{"start", "finish", "release"}));
    calls().clear();
    { EffectInstance byId(kModuleEffectId); } // an effect of the tests: no reports
    EXPECT_TRUE(calls().empty());
}

// Joins the button to a real effect and to the fake state, with log entries in place of windows.
// The effect member is built before the constructor's body defines the button on it, and the
// button, declared later, is destroyed first.
class ReportButtonTest : public WithRecordingServices {
protected:
    ReportButtonTest() {
        ReportButtonParam::Windows windows;
        windows.showReport = [this](WindowEffect&, CallContext&) {
            calls().push_back("dialog");
            // A result of 1 stands for a report that was sent, anything else for a dialog closed
            // without sending.
            return dialogResult == 1;
        };
        windows.showNothingPending = [](WindowEffect&, CallContext&) {
            calls().push_back("message box");
        };
        button = std::make_unique<ReportButtonParam>(&reports, windows);
        button->define(effect, effect, &effect.rootGroup());
        // Building the effect has already logged its start, which would spoil the exact
        // comparisons in the tests.
        calls().clear();
    }
    EffectInstance effect{configFor(kModuleEffectId)};
    std::unique_ptr<ReportButtonParam> button;
    int dialogResult = 1;
};

TEST_F(ReportButtonTest, OtherKeysAreNotItsPresses) {
    EXPECT_FALSE(button->pressed(CallContext::internal(), effectKey(EffectKey::kOptionToggle)));
    EXPECT_TRUE(calls().empty());
}

TEST_F(ReportButtonTest, APressShowsTheReportWhenOneIsWaitingAndElseSaysThereIsNone) {
    CallContext& context = CallContext::internal();
    // The state is still 0 here, so the press must lead to the message box and not to the dialog.
    button->pressed(context, button->key());
    EXPECT_EQ(calls(), std::vector<std::string>{"message box"});

    calls().clear();
    reports.state = 1;
    button->refresh(context, true); // as the reporter's announcement does
    dialogResult = 0;
    // The dialog opens, but with result 0 nothing is acknowledged. The state stays 1, so the next
    // press opens the dialog again.
    EXPECT_FALSE(button->pressed(context, button->key()));
    EXPECT_EQ(reports.state, 1); // closed without sending
    dialogResult = 1;
    EXPECT_TRUE(button->pressed(context, button->key())); // the row changes: none waits now
    EXPECT_EQ(reports.state, 2);
    // Both presses opened the dialog, and no message box came in between.
    EXPECT_EQ(calls(), (std::vector<std::string>{"dialog", "dialog"}));
}

} // namespace
} // namespace me
