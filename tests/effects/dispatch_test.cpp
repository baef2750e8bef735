// The command dispatch and the callbacks, run in-process against a small test effect.

#include "call_contexts.h"
#include "effects/dispatch.h"
#include "effects/effect_instance.h"
#include "effects/effect_registry.h"
#include "error_capture.h"
#include "host/command_names.h"
#include "host/gpu_framework.h"
#include "host/host_application.h"
#include "host/records/param_values.h"
#include "runtime/trace/snapshot_registry.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_scope.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>

// The fixture hands these two entry points to the host object, so its calls enter the plug-in the
// way a host's would. C linkage does not encode parameter types, so these declarations have to be
// kept in step with the definitions by hand.
extern "C" std::int32_t commandEntry(std::uint32_t, void*, void*, void*, void*, void*);
extern "C" std::int32_t getCallbackTable(std::uint32_t, void*, std::int32_t, void*,
                                         me::abi::HostFn*, void*);

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;
using test::pendingErrorCode;

constexpr std::uint32_t kTestEffectId = abi::memoryOrderCode("AAAA"); // below K7RB: current
// The registry tests use ids of their own, so removing their instances leaves the one under
// kTestEffectId alone.
constexpr std::uint32_t kOtherEffectId = abi::memoryOrderCode("AAAB");
constexpr std::uint32_t kNullEffectId = abi::memoryOrderCode("AAAC");
constexpr std::uint32_t kWaitingEffectId = abi::memoryOrderCode("AAAD");

// The first argument is the index the tests use towards the host: host.paramChanged(1) means
// kToggle, and a write recorded for index 2 means kAmount.
const ParamKey kToggle(1, "Toggle", 13);
const ParamKey kAmount(2, "Amount", 15);
const ParamKey kLayer(3, "Layer", 18);

// Counts for the whole process, so tests compare it with a value read beforehand and not with a
// fixed number.
int gTeardowns = 0;
// Starts at a value other than the expected kMissing, so the check fails if the factory's lookup
// never ran.
InstanceLookup gLookupFromFactory = InstanceLookup::kCreated;

// An effect with just enough behaviour to make dispatch visible: it records changed parameters,
// offers two inputs and can fail its render on demand. It carries kTestEffectId even when a
// factory registered under another id makes it.
struct TestEffect : EffectInstance {
    TestEffect() : EffectInstance(kTestEffectId) {}
    bool wantsHostInfo() override { return true; }
    bool globalSetupWithHost(CallContext& context, bool identify,
                             HostApplicationInfo& info) override {
        return registerWithHost(context, {id(), 0}, identify, info);
    }
    void useHostInfo(HostApplicationInfo& info) override { checkHostApplication(info); }
    // The root key goes into params() only, while the other three also get a record in the host's
    // table. The next-input test later finds the layer as host.params()[3].
    void addParametersToHost(CallContext& context) override {
        params().add(ParamKey(0, "root", 0), nullptr, true);
        for (const auto& [key, type] : {std::pair{kToggle, abi::param::kTypeCheckbox},
                                        std::pair{kAmount, abi::param::kTypeFloat},
                                        std::pair{kLayer, abi::param::kTypeLayer}}) {
            params().add(key, nullptr);
            context.paramTable().addRecord(type, key, 0, key.name());
        }
    }
    // Sets kAmount whatever key changed, so a change of kToggle has a second parameter to
    // propagate and one value to write back.
    void onParamChanged(CallContext& context, const ParamKey& key) override {
        changed.push_back(key.index());
        setParamFloat(context, params().indexOf(kAmount), 42.0);
    }
    // The same layer twice gives two inputs: indices 0 and 1 are valid and 2 is the first one past
    // the end.
    std::vector<ParamKey> inputKeys(CallContext&) override { return {kLayer, kLayer}; }
    bool renderFrame(CallContext&) override {
        if (renderThrows)
            throw std::runtime_error("render failed");
        return true;
    }
    // The registry tests expect this to run once for an instance, when its last share is dropped
    // and not when the registry lets go of it.
    void teardownPluginState() override { ++gTeardowns; }
    std::vector<int> changed;
    bool renderThrows = false;
};

// Initialising this constant runs the registrations once per process, before the tests start. The
// factories are therefore common to all tests here, and instances stay in the registry from one
// test to the next unless something removes them.
const bool kRegistered = [] {
    registerEffectFactory(kTestEffectId, [] { return std::make_unique<TestEffect>(); });
    registerEffectFactory(kOtherEffectId, [] { return std::make_unique<TestEffect>(); });
    // Returns an empty pointer, to show how the registry treats a factory that yields no instance.
    registerEffectFactory(kNullEffectId, [] { return std::unique_ptr<EffectInstance>(); });
    // Waits for a thread of its own that looks its effect up in the instance registry.
    registerEffectFactory(kWaitingEffectId, [] {
        // The async policy forces a second thread; a deferred lookup would run inside get() on the
        // factory's own thread and prove nothing. Since get() blocks, a registry that held its
        // lock while calling the factory would never get past this statement.
        gLookupFromFactory = std::async(std::launch::async, [] {
                                 std::shared_ptr<EffectInstance> found;
                                 return getInstance(kWaitingEffectId, found, kMissSilently);
                             }).get();
        return std::make_unique<TestEffect>();
    });
    // Accepts framework 1 and no other, so the answer does not depend on the machine that runs the
    // tests.
    setGpuFrameworkProbe([](std::int32_t framework) { return framework == 1; });
    return true;
}();

class Dispatch : public ::testing::Test {
protected:
    // Pending errors are cleared before and after each test, so one left behind by a test cannot
    // be taken for another's.
    Dispatch() : host({&commandEntry, &getCallbackTable}) { clearPendingError(); }
    ~Dispatch() override { clearPendingError(); }

    // Needs setUpEffect() first: the lookup passes no create flag, and its result is dereferenced
    // directly. The returned reference outlives the local pointer because the registry keeps a
    // share of its own.
    TestEffect& effect() {
        std::shared_ptr<EffectInstance> instance;
        getInstance(kTestEffectId, instance, 0);
        return static_cast<TestEffect&>(*instance);
    }
    // Global set-up has to come before parameter set-up. The ASSERT macros return from the
    // function they stand in, so this must return void and cannot move into the constructor.
    void setUpEffect() {
        ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
        ASSERT_EQ(host.command(abi::command::kParamSetup), 0);
        ASSERT_EQ(host.params().size(), 4u);
    }
    Host host;
    test::HandedOffErrors handedOff;
};

// Turns a callable into an observer, so a test can write its handler in place and capture local
// variables.
struct UiObserver : UiUpdateObserver {
    explicit UiObserver(std::function<void(CallContext&)> run) : run(std::move(run)) {}
    void onUpdateParamUi(CallContext& context) override { run(context); }
    std::function<void(CallContext&)> run;
};

// The text of the newest event of the calling thread's trace with the tag.
std::string newestEventText(const char (&tag)[5]) {
    // Returning true continues the walk and false ends it. The first match wins, so the result is
    // the newest event because the walk starts at the newest entry. Without a match the text stays
    // empty.
    std::string text;
    currentThreadTraceBuffer().forEachEntry([&](const TraceEntry& entry) {
        if (entry.event().tag() != traceTag(tag))
            return true;
        entry.event().writeText(text, true);
        return false;
    });
    return text;
}

TEST(InstanceRegistry, LooksUpCreatesAndRemoves) {
    clearPendingError();
    std::shared_ptr<EffectInstance> a, b;
    // With no flags a miss leaves an error pending; with kMissSilently the same kMissing comes
    // back and the pending code stays 0.
    EXPECT_EQ(getInstance(kOtherEffectId, a, 0), InstanceLookup::kMissing);
    EXPECT_EQ(pendingErrorCode(), 11004u);
    EXPECT_EQ(currentErrorContext().top().tag, traceTag("PIGe"));
    EXPECT_EQ(currentErrorContext().top().line, 96u);
    clearPendingError();
    EXPECT_EQ(getInstance(kOtherEffectId, a, kMissSilently), InstanceLookup::kMissing);
    EXPECT_EQ(pendingErrorCode(), 0u);

    EXPECT_EQ(getInstance(kOtherEffectId, a, kCreateInstance), InstanceLookup::kCreated);
    EXPECT_EQ(getInstance(kOtherEffectId, b, kCreateInstance), InstanceLookup::kFound);
    EXPECT_EQ(a, b);
    // Drops the second share, so that `a` alone can keep the instance alive once the registry has
    // removed it.
    b.reset();
    const int before = gTeardowns;
    EXPECT_EQ(getInstance(kOtherEffectId, b, kRemoveInstance), InstanceLookup::kFound);
    EXPECT_EQ(getInstance(kOtherEffectId, b, kMissSilently), InstanceLookup::kMissing);
    EXPECT_EQ(gTeardowns, before); // `a` still holds a share
    // The count rises here, which shows that neither the registry nor `b` still held a share after
    // the removal and the failed lookup.
    a.reset();
    EXPECT_EQ(gTeardowns, before + 1);

    // The id can be used again after a removal: the lookup reports kCreated, not kFound. This time
    // the direct remove() call takes the instance out, with the same effect on the count.
    EXPECT_EQ(getInstance(kOtherEffectId, a, kCreateInstance), InstanceLookup::kCreated);
    EXPECT_NE(a, nullptr);
    InstanceRegistry::instance().remove(kOtherEffectId);
    a.reset();
    EXPECT_EQ(gTeardowns, before + 2);
}

TEST(InstanceRegistry, FactoryThatMakesNothingIsAFailure) {
    clearPendingError();
    std::shared_ptr<EffectInstance> out;
    EXPECT_EQ(getInstance(kNullEffectId, out, kCreateInstance), InstanceLookup::kMissing);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(pendingErrorCode(), 11017u);
    EXPECT_EQ(currentErrorContext().top().line, 89u);
    clearPendingError();
    // Still missing, so the empty result of the factory was not stored as an entry.
    EXPECT_EQ(getInstance(kNullEffectId, out, kMissSilently), InstanceLookup::kMissing);
}

TEST(InstanceRegistry, FactoryMayWaitForAThreadThatUsesTheRegistry) {
    // The call runs on a plain thread that reports through a promise, so this thread can stop
    // waiting after ten seconds. A future from std::async would block in its destructor and hang
    // the test instead of failing it.
    std::promise<InstanceLookup> made;
    std::future<InstanceLookup> result = made.get_future();
    std::thread caller([&made] {
        std::shared_ptr<EffectInstance> out;
        made.set_value(getInstance(kWaitingEffectId, out, kCreateInstance));
    });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the factory and the thread it waits for deadlocked on the registry";
        // std::_Exit does not flush the C streams, so without this the failure message could be
        // lost.
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE); // the deadlocked threads can never be joined
    }
    caller.join();
    EXPECT_EQ(result.get(), InstanceLookup::kCreated);
    EXPECT_EQ(gLookupFromFactory,
              InstanceLookup::kMissing); // not stored before its factory returns
    // Finds the instance now that the factory has returned, and removes it so that a repeated run
    // in the same process has to create it again.
    std::shared_ptr<EffectInstance> found;
    EXPECT_EQ(getInstance(kWaitingEffectId, found, kRemoveInstance), InstanceLookup::kFound);
}

TEST_F(Dispatch, ParamChangedNotifiesPropagatesAndWritesBack) {
    setUpEffect();
    // One observer on two lists: a connection for each.
    struct Recorder : ParamChangedObserver, PropagationObserver {
        void paramChanged(CallContext&, const ParamKey&) override { ++notified; }
        void paramsPropagated(CallContext&, const std::set<ParamKey>& keys) override {
            propagated.push_back(keys);
        }
        int notified = 0;
        std::vector<std::set<ParamKey>> propagated;
    } recorder;
    effect().propagationObservers.connect(recorder, 0);
    effect().paramChangedObservers.connect(recorder, 0);
    // References, so the checks below see what the recorder collects later.
    const int& notified = recorder.notified;
    const auto& propagated = recorder.propagated;

    // One change of kToggle runs through the whole path: onParamChanged records index 1 and sets
    // kAmount, the change observer hears of kToggle alone, the propagation observer gets both keys
    // in one set, and the host receives one write, for index 2.
    EXPECT_EQ(host.paramChanged(1), 0);
    EXPECT_EQ(effect().changed, std::vector<int>{1});
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(propagated.size(), 1u);
    EXPECT_EQ(propagated[0], (std::set<ParamKey>{kToggle, kAmount}));
    ASSERT_EQ(host.writes().size(), 1u);
    EXPECT_EQ(host.writes()[0].first, 2);
    EXPECT_TRUE(host.lastCall().balanced());

    // Index 9 belongs to no parameter, so the call is turned down before an observer hears of it.
    // A null payload gives the same result.
    EXPECT_EQ(host.paramChanged(9), abi::result::kReservedParam);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(host.command(abi::command::kParamChanged, nullptr), abi::result::kReservedParam);
}

TEST_F(Dispatch, CustomUiEventsMapTheirCodesAndAnyObserverHandlesThem) {
    setUpEffect();
    struct Observer : CustomUiObserver {
        Observer(std::vector<std::string>& calls, const char* name, int handles)
            : calls(calls), name(name), handles(handles) {}
        // Logs before it answers, so `calls` shows observers that ran without handling the event.
        bool customUiEvent(CallContext&, int code, const ParamKey& key) override {
            calls.push_back(name + std::to_string(code));
            EXPECT_EQ(key, kAmount);
            return code == handles;
        }
        std::vector<std::string>& calls;
        std::string name;
        int handles;
    };
    std::vector<std::string> calls;
    // Each observer handles the one code given last; -1 matches none of the codes sent here, so
    // `idle` never handles an event.
    Observer late(calls, "late", 2), handler(calls, "handler", 1), idle(calls, "idle", -1);
    effect().customUiObservers.connect(late, 1);
    effect().customUiObservers.connect(handler, 0);
    effect().customUiObservers.connect(idle, 0);

    // The newest of equal priorities comes first; the handled flag survives later observers.
    EXPECT_EQ(host.customUiEvent(2, 2, 2), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"idle1", "handler1", "late1"}));
    calls.clear();
    // Host event 10 arrives as code 2, which `late` handles, and event 4 as code 0, which nobody
    // handles, so the host gets 1 and then 0. Event 2 arrived as code 1 above.
    EXPECT_EQ(host.customUiEvent(2, 10, 2), 1);
    EXPECT_EQ(host.customUiEvent(2, 4, 2), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"idle2", "handler2", "late2", "idle0", "handler0",
                                               "late0"}));
    calls.clear();
    // Neither call may reach an observer: event 3 is not passed on, nor is event 2 when the first
    // argument is 1.
    EXPECT_EQ(host.customUiEvent(2, 3, 2), 0);
    EXPECT_EQ(host.customUiEvent(1, 2, 2), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Dispatch, ExceptionsStopAtTheEntry) {
    setUpEffect();
    {
        // Throws while it still holds a checked-out record, so the unwinding of the call has to
        // give the record back.
        UiObserver failing([](CallContext& context) -> void {
            ASSERT_NE(context.paramTable().checkoutRecord(0), nullptr);
            throw std::runtime_error("observer failed");
        });
        effect().uiUpdateObservers.connect(failing, 0);
        const int checkins = host.checkins();
        EXPECT_EQ(host.command(abi::command::kUpdateParamUi), abi::result::kCommandFailed);
        EXPECT_EQ(handedOff.takeCodes(), std::vector<std::uint32_t>{11001});
        EXPECT_TRUE(host.lastCall().balanced());
        EXPECT_EQ(host.checkins(), checkins + 1); // the record it held goes back to the host
    }

    ASSERT_EQ(host.gpuSetup(), 0u);
    // The flag is switched on and off on one instance, to show that a failed render leaves the
    // effect able to render again. The empty take() afterwards shows that the first error is not
    // handed over twice.
    effect().renderThrows = true;
    EXPECT_EQ(host.render(), abi::result::kRenderFailed);
    EXPECT_EQ(handedOff.takeCodes(), std::vector<std::uint32_t>{11001});
    EXPECT_TRUE(host.lastCall().balanced());
    effect().renderThrows = false;
    EXPECT_EQ(host.render(), 0u);
    EXPECT_TRUE(handedOff.take().empty());
    EXPECT_EQ(host.gpuDispose(), 0u);
}

TEST_F(Dispatch, EveryCallRunsTracedInItsOwnContext) {
    setUpEffect();
    std::vector<CallContext*> contexts;
    // Reports an error from inside its own scope, so the checks can follow one error from the
    // handler to the reporter.
    UiObserver reporting([&](CallContext& context) {
        contexts.push_back(&context);
        EXPECT_EQ(currentThreadContext(), &context);
        TraceScope scope("Test");
        currentErrorContext().report(ErrorCode{4242}, kNoDetail, module::kRuntime,
                                     SourceLine::here(), scope);
    });
    effect().uiUpdateObservers.connect(reporting, 0);
    // The call traces into a buffer of its own. Comparing addresses afterwards shows that the
    // thread got its earlier buffer back.
    ThreadTraceBuffer* const own = &currentThreadTraceBuffer();
    EXPECT_EQ(host.command(abi::command::kUpdateParamUi), 0);
    effect().uiUpdateObservers.disconnect(reporting);

    // The error left the handler's scopes and reached the reporter from the call's own trace.
    const auto errors = handedOff.take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 4242u);
    // Just the address is compared, because the call has ended; at(0) throws if the observer never
    // ran.
    EXPECT_EQ(errors[0].context, contexts.at(0));
    EXPECT_TRUE(errors[0].registered);
    // The outermost scope comes first: the list starts with the tag of the command and reaches the
    // observer's own scope at \"Test\".
    EXPECT_EQ(errors[0].scopes, (std::vector<std::string>{"PaCM", "PIGe", "PlUI", "Test", "ACPA"}));
    EXPECT_EQ(&currentThreadTraceBuffer(), own);
    EXPECT_TRUE(currentErrorContext().isClear()); // nothing reached the host's thread
}

TEST_F(Dispatch, CommandsAreTracedByName) {
    // Command 9 is traced by name, while 2, 18 and 77 are traced by number.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {2, "PaCM;Cm=2"}, {18, "PaCM;Cm=18"}, {77, "PaCM;Cm=77"}, {9, "PaCM;Cm=options dialog"}};
    for (const auto& [command, text] : cases) {
        // Dispatches directly instead of through host.command(), so the events stay in this
        // thread's current buffer, where newestEventText() looks.
        const auto context = test::commandContext(host, command);
        EXPECT_EQ(dispatchCommand(command, *context), 0);
        EXPECT_EQ(newestEventText("PaCM"), text);
    }
    EXPECT_EQ(commandNames().rows().size(), 30u);
}

TEST_F(Dispatch, ServiceFailuresReachTheReporterAndEveryAcquiredServiceIsReleased) {
    // A refused service does not fail the command: the host still gets 0, and the error reaches
    // the reporter alone.
    host.refuse(abi::service::kAppInfo.id);
    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    auto errors = handedOff.take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 70004u);
    EXPECT_EQ(errors[0].module, module::kHostServices);
    EXPECT_EQ(errors[0].tag, "AESG");
    EXPECT_TRUE(host.lastCall().balanced());

    host.refuse(abi::service::kAppInfo.id, false);
    // Without the basic table no service can be acquired at all, so the list of services for the
    // call must be empty.
    host.setBasicTablePresent(false);
    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    errors = handedOff.take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, 71011u);
    EXPECT_EQ(errors[0].module, module::kHostServices);
    EXPECT_TRUE(host.lastCall().services.empty());

    // The first set-up was recorded for reports.
    EXPECT_NE(SnapshotRegistry::instance().dump("\n", true).find("APSU"), std::string::npos);
}

// A host table without a function the plug-in needs fails the call with a clear code; the empty
// slot is never called.
TEST_F(Dispatch, EmptySlotsOfHostTablesAreReportedNotCalled) {
    using Remove = std::function<void(Host&, bool)>;
    // The argument serves only to deduce the slot type. The result hides that type behind one
    // std::function signature, so rows for different slots fit in one array.
    auto remove = []<typename S>(S) -> Remove {
        return [](Host& h, bool removed) { h.removeSlot<S>(removed); };
    };
    std::int32_t index = 0;
    ByteRecord out(abi::next_input::kOutSize);
    // `result` is what the host gets back, `code` and `module` are what the reporter gets. The
    // first four rows answer 0 although an error was reported; the GPU device and parameter count
    // rows also tell the host.
    struct Case {
        const char* what;
        Remove remove;
        std::function<std::uint32_t()> call;
        std::uint32_t result;
        std::uint32_t code;
        ModuleId module;
    } cases[] = {
        {"application info", remove(abi::slot::AppInfo{}),
         [&] { return std::uint32_t(host.command(abi::command::kGlobalSetup)); }, 0, 70004,
         module::kHostServices},
        {"pixel formats", remove(abi::slot::AddPixelFormat{}),
         [&] { return std::uint32_t(host.command(abi::command::kGlobalSetup)); }, 0, 70008,
         module::kHostServices},
        {"add parameter", remove(abi::slot::AddParam{}),
         [&] { return std::uint32_t(host.command(abi::command::kParamSetup)); }, 0, 0x80000000,
         module::kHostWriteBack},
        {"write-back", remove(abi::slot::WriteParam{}),
         [&] { return std::uint32_t(host.paramChanged(1)); }, 0, 70002, module::kHostServices},
        {"gpu device", remove(abi::slot::GpuQueryDevice{}), [&] { return host.gpuSetup(); },
         abi::result::kCallbackFailed, 70000, module::kHostServices},
        {"parameter count", remove(abi::slot::ParamCount{}),
         [&] { return host.nextInput(&index, &out); }, abi::result::kNoMoreInputs, 70005,
         module::kHostServices},
    };
    // Runs while the table is still whole, so each row fails for its own empty slot and not for
    // want of set-up.
    setUpEffect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.remove(host, true);
        EXPECT_EQ(c.call(), c.result);
        const auto errors = handedOff.take();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].code, c.code);
        EXPECT_EQ(errors[0].module, c.module);
        EXPECT_TRUE(host.lastCall().balanced());
        // Puts the slot back before the next row, so that each call meets exactly one empty slot.
        c.remove(host, false);
    }
    // Disposing succeeds even though the only GPU set-up in this test failed.
    EXPECT_EQ(host.gpuDispose(), 0u);
}

TEST_F(Dispatch, GpuSetupFailsWhenTheHostCannotDescribeItsDevice) {
    setUpEffect();
    // The slot is filled here but its function fails, unlike the empty slot above. The host's own
    // -3 therefore becomes the error code, as 4294967293 once unsigned, and the module is
    // kHostCalls instead of kHostServices.
    host.program<abi::slot::GpuQueryDevice>([](std::int32_t, std::int32_t, void*) { return -3; });
    EXPECT_EQ(host.gpuSetup(), abi::result::kCallbackFailed);
    const auto errors = handedOff.take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, std::uint32_t(-3));
    EXPECT_EQ(errors[0].module, module::kHostCalls);
    EXPECT_EQ(errors[0].tag, "AEGD");
    EXPECT_EQ(errors[0].scopes.at(0), "PaGC");
    EXPECT_TRUE(host.lastCall().balanced());
}

TEST_F(Dispatch, CallbacksWithoutAnInstanceReportIt) {
    setUpEffect();
    // Takes the instance away behind the plug-in's back, with no teardown command, so the
    // callbacks find nothing under the id.
    InstanceRegistry::instance().remove(kTestEffectId);
    EXPECT_EQ(host.render(), abi::result::kRenderFailed);
    ByteRecord out(abi::next_input::kOutSize);
    std::int32_t index = 0;
    EXPECT_EQ(host.nextInput(&index, &out), abi::result::kCallbackFailed);
    const auto errors = handedOff.take();
    ASSERT_EQ(errors.size(), 2u);
    // The errors arrive in call order, and the outermost scope tells which callback each one came
    // from.
    for (const auto& [error, scope] :
         {std::pair{errors[0], "PaGR"}, std::pair{errors[1], "PaGF"}}) {
        EXPECT_EQ(error.code, 11004u);
        EXPECT_EQ(error.module, module::kRuntime);
        EXPECT_EQ(error.scopes.at(0), scope);
    }
    // The GPU set-up makes the instance again while the plug-in is not torn down.
    EXPECT_EQ(host.gpuSetup(), 0u);
    EXPECT_TRUE(handedOff.take().empty());
    EXPECT_EQ(host.gpuDispose(), 0u);
}

TEST_F(Dispatch, NextInputWalksTheInputsOfTheEffect) {
    setUpEffect();
    // Gives the layer parameter the value 5, which has to come back as the output value of the
    // input.
    abi::store<std::int32_t>(host.params()[3].data(), abi::param::kValue, 5);
    ASSERT_EQ(host.gpuSetup(), 0u);
    EXPECT_EQ(host.effectReference().get<std::uint32_t>(abi::effect_ref::kRealtime), 1u);
    ASSERT_EQ(host.gpuSetup(), 0u); // a repeated set-up frees the earlier record

    ByteRecord out(abi::next_input::kOutSize);
    std::int32_t index = 0;
    EXPECT_EQ(host.nextInput(&index, &out, 77), 0u);
    EXPECT_EQ(out.get<std::int32_t>(abi::next_input::kOutValue), 5);
    EXPECT_EQ(out.get<std::int64_t>(abi::next_input::kOutTime), 77);
    EXPECT_EQ(index, 1);
    // The index moved from 0 to 1 in the first call and stays there, since 1 is the last of the
    // two inputs.
    EXPECT_EQ(host.nextInput(&index, &out), 0u);
    EXPECT_EQ(index, 1); // the last input is reported again
    // One past the end, just below zero and the lowest value an index can hold.
    for (std::int32_t bad : {2, -1, INT32_MIN}) {
        index = bad;
        EXPECT_EQ(host.nextInput(&index, &out), abi::result::kNoMoreInputs) << bad;
    }
    // A missing output record counts as a failure, not as the end of the inputs.
    EXPECT_EQ(host.nextInput(&index, nullptr), abi::result::kCallbackFailed);
    EXPECT_TRUE(host.lastCall().balanced());
    EXPECT_EQ(host.gpuDispose(), 0u);
    index = 0;
    EXPECT_EQ(host.nextInput(&index, &out), 0u); // no shared values: the call's own ones
}

TEST_F(Dispatch, CallbacksWithoutGpuSetupAnswerWithoutSharedValues) {
    setUpEffect();
    EXPECT_EQ(host.render(), 0u);
    ByteRecord out(abi::next_input::kOutSize);
    std::int32_t index = 0;
    EXPECT_EQ(host.nextInput(&index, &out), 0u);
    // Whatever the host left in the private slot of a reference that was never set up is no
    // shared record: it is neither read nor freed.
    std::vector<unsigned char> garbage(512, 0xFF);
    host.effectReference().set<void*>(abi::effect_ref::kPrivateData, garbage.data());
    index = 0;
    EXPECT_EQ(host.nextInput(&index, &out), 0u);
    EXPECT_EQ(host.render(), 0u);
    EXPECT_EQ(host.gpuDispose(), 0u);
    // Disposing clears the slot even though the pointer in it was not the plug-in's own.
    EXPECT_EQ(host.effectReference().get<void*>(abi::effect_ref::kPrivateData), nullptr);
    // A refused node service ends the walk with kNoMoreInputs, where a missing instance gave
    // kCallbackFailed.
    host.refuse(abi::service::kNodes.id);
    EXPECT_EQ(host.nextInput(&index, &out), abi::result::kNoMoreInputs);
}

// The first next-input call of a reference fills its shared record; later calls reuse it, and
// no node id or text the host handed out is kept.
TEST_F(Dispatch, NextInputLoadsTheSharedRecordOnce) {
    setUpEffect();
    // Builds a small graph, a clip at time 0 linked to its track item, and puts the clip's id in
    // the effect reference for the callbacks to start from.
    const std::uint32_t clip = host.graph.addNode("ClipEffect", {{"TrackItemIndex", "1"}});
    host.graph.link(clip, host.graph.addNode("TrackItem"));
    host.graph.atTime[0] = clip;
    host.effectReference().set<std::uint32_t>(abi::effect_ref::kNodeId, clip);
    ASSERT_EQ(host.gpuSetup(), 0u);
    using Rect = abi::slot::SourceRect;
    std::size_t rectCalls = 0;
    for (int call = 0; call < 3; ++call) {
        // Starts at 0 in each round, so all three calls ask for the first input and differ only in
        // whether the shared record is already filled.
        std::int32_t index = 0;
        ByteRecord out(abi::next_input::kOutSize);
        EXPECT_EQ(host.nextInput(&index, &out), 0u);
        // Adds up the source rectangle queries of the three calls; a total of 1 means the later
        // calls reused the record.
        rectCalls += host.lastCall().slotCalls(Rect::table, Rect::index);
        EXPECT_TRUE(host.lastCall().balanced());
        EXPECT_EQ(host.graph.outstandingIds(), 0u);
        EXPECT_EQ(host.graph.outstandingTexts(), 0u);
    }
    EXPECT_EQ(rectCalls, 1u);
    // Guards the zero counts above, which would also hold if the host had never handed out an id
    // or a text.
    EXPECT_GT(host.graph.textsHandedOut() + host.graph.idsHandedOut(), 0u);
    EXPECT_EQ(host.gpuDispose(), 0u);
}

} // namespace
} // namespace me
