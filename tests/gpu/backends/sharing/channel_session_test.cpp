/*
 * Follows a ChannelSession from open and start through polling to done or closed. Several modules
 * are played by SharedMemoryChannel objects in one process: channels with the same stem meet on
 * the same shared objects, and the owner status in their options gives them their part, 2 for the
 * owner that runs the work and 3 for a module that waits for its result. The small tasks publish a
 * block, do nothing or fail, and the tests compare the state and code that poll returns.
 */
#include "channel_test_options.h"
#include "error_capture.h"
#include "gpu/backends/sharing/channel_layout.h"
#include "gpu/backends/sharing/channel_session.h"
#include "gpu/backends/sharing/channel_task.h"
#include "gpu/backends/sharing/shared_memory_channel.h"
#include "platform/object_file.h"
#include "platform/process.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_clock.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace me {
namespace {

using Status = ChannelSession::Status;
using Clock = std::chrono::steady_clock;

// The process id separates test runs, the counter separates channels within one run: the first two
// calls give "s<pid>-1" and "s<pid>-2". FailuresCloseWithTheirCode needs this, since it makes a
// new channel for each case.
std::string uniqueStem() {
    static int counter = 0;
    return "s" + std::to_string(platform::processId()) + "-" + std::to_string(++counter);
}

// Returns without closing; the worker closes for it.
class SilentTask final : public ChannelTask {
public:
    SilentTask() : ChannelTask("TsSi") {}
    void run(ChannelSession&) override {}
};

// Registers the sessions but leaves opening the channel to the test, because one failure case
// needs a channel that was not opened.
struct Module {
    Module(const ChannelOptions& options) : channel(options) {
        channel.registerSpec(kDeviceListSession);
        channel.registerSpec(test::kTestSession);
    }
    SharedMemoryChannel channel;
};

// Polls every 2 ms for up to 10 seconds. At the deadline it returns the last status, still
// pending, so the caller's comparison fails and the test does not hang.
Status waitUntilNotPending(ChannelSession& session) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    Status status = session.poll(true);
    while (status.state == ChannelSession::kPending && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        status = session.poll(true);
    }
    return status;
}

TEST(ChannelSession, OwnerModuleRunsTheWorkOnceAndEveryModuleSeesItDone) {
    const std::string stem = uniqueStem();
    Module owner(test::channelTestOptions(stem, 2)), other(test::channelTestOptions(stem, 3));
    // The owner goes first because the other module's handshake waits for it.
    ASSERT_TRUE(owner.channel.open());
    ASSERT_TRUE(other.channel.open());
    auto task = std::make_shared<test::PublishTask>();
    auto first = ChannelSession::create(owner.channel, test::kTestSession, task);
    auto second = ChannelSession::create(owner.channel, test::kTestSession, task);
    auto elsewhere = ChannelSession::create(other.channel, test::kTestSession, task);
    for (const auto& session : {first, second, elsewhere})
        EXPECT_EQ(session->open(), (Status{ChannelSession::kPending, 0}));
    // All three sessions carry the same task, yet it may run once: the second start in the owner
    // finds the work already begun or done, and the start in the other module leaves it to the
    // owner.
    first->start();
    second->start();
    elsewhere->start();
    EXPECT_EQ(waitUntilNotPending(*first), (Status{ChannelSession::kDone, 0}));
    EXPECT_EQ(second->poll(false), (Status{ChannelSession::kDone, 0}));
    EXPECT_EQ(elsewhere->poll(false), (Status{ChannelSession::kDone, 0}));
    EXPECT_EQ(task->runs.load(), 1);

    // The owner's own users read the published block back like everybody else.
    BlobReader reader(test::kBlockA);
    bool changed = false;
    ASSERT_TRUE(owner.channel.readBlock(reader, changed));
    // This reader has not read the block before, so its first read counts as a change.
    EXPECT_TRUE(changed);
    std::vector<unsigned char> bytes(64);
    ASSERT_TRUE(reader.read(bytes.data(), bytes.size()));
    EXPECT_EQ(bytes, test::blockBytes(64, 7));
    // Starts at -1 so that the 0 below must have been written by estimateWait: finished work
    // leaves nothing to wait for.
    std::int32_t ms = -1;
    ASSERT_TRUE(other.channel.estimateWait('T', ms));
    EXPECT_EQ(ms, 0);
}

TEST(ChannelSession, FailuresCloseWithTheirCode) {
    struct Case {
        const char* what;
        // What options.ownerStatus reports: 2 lets the module act as owner, 0 ends in
        // kOwnerUnknown and 1 in kOwnerUnavailable.
        std::int32_t ownerStatus;
        bool blockEvent;
        bool threadFails;
        bool openChannel;
        std::int32_t code;
    };
    const Case cases[] = {
        {"event", 2, true, false, true, ChannelSession::kEventFailed},
        {"owner unknown", 0, false, false, true, ChannelSession::kOwnerUnknown},
        {"no owner semaphore", 1, false, false, true, ChannelSession::kOwnerUnavailable},
        {"no thread", 2, false, true, true, ChannelSession::kThreadFailed},
        {"channel not ready", 2, false, false, false, ChannelSession::kChannelNotReady},
    };
    for (const Case& c : cases) {
        const std::string stem = uniqueStem();
        ChannelOptions options = test::channelTestOptions(stem, c.ownerStatus);
        // Refuses the thread without calling the function it was given, so the task does not run.
        if (c.threadFails)
            options.startThread = [](const std::string&, std::function<void()>,
                                     std::future<std::int32_t>&) { return false; };
        // The file has to exist before the session wants its event. The stream is a temporary, so
        // it is written out and closed at the end of this statement.
        if (c.blockEvent) // a peer's one-byte file where the done event goes
            std::ofstream(platform::objectFolder() + "/" + options.objectName('T', 'R', kPerModule))
                << "x";
        Module module(options);
        // The result is not checked, because with some of these owner statuses the channel cannot
        // open; the session's code is what counts.
        if (c.openChannel)
            module.channel.open();
        auto session = ChannelSession::create(module.channel, test::kTestSession,
                                              std::make_shared<SilentTask>());
        session->open();
        session->start();
        EXPECT_EQ(waitUntilNotPending(*session), (Status{ChannelSession::kClosed, c.code}))
            << c.what;
    }
}

TEST(ChannelSession, FirstCodeWinsAndASecondCloseChangesNothing) {
    const std::string stem = uniqueStem();
    ChannelOptions options = test::channelTestOptions(stem, 2);
    std::atomic<std::int64_t> clock{1'000'000};
    // Each reading is 1000 ms later than the one before (1'000'000, then 1'001'000), so marking
    // the participant done a second time would show as a new timeMs. Atomic, as the clock may be
    // read from more than one thread.
    options.wallClockMs = [&] { return clock.fetch_add(1000); };
    Module module(options);
    ASSERT_TRUE(module.channel.open());
    // No task is needed, as neither session in this test is started.
    auto coded = ChannelSession::create(module.channel, test::kTestSession, nullptr);
    coded->closeWithCode(ChannelSession::kOwnerUnknown);
    coded->closeWithCode(ChannelSession::kEventFailed);
    coded->close();
    EXPECT_EQ(coded->poll(true), (Status{ChannelSession::kClosed, ChannelSession::kOwnerUnknown}));

    auto session = ChannelSession::create(module.channel, test::kTestSession, nullptr);
    session->open();
    session->close();
    SharedSection header;
    // Reads the header from the shared section itself, as another module would find it, and not
    // through the channel under test.
    ASSERT_TRUE(header.openExisting(options.objectName('X', 'H', kPerModule) + "0"));
    // Takes a fresh snapshot at each call. The entry is returned by value because the header copy
    // it comes from ends with the call. 'T' must be registered, which Module's constructor has
    // done, or the dereference would have nothing to point at.
    const auto participantTime = [&] {
        std::vector<std::byte> bytes(header.view(), header.view() + header.size());
        const channel::Header copy(std::move(bytes), 2, 3);
        return copy.participant(*copy.findParticipant('T'));
    };
    const channel::ParticipantEntry done = participantTime();
    EXPECT_EQ(done.state, channel::kDone);
    session->close();
    EXPECT_EQ(participantTime().timeMs, done.timeMs) << "marked done once";
    EXPECT_EQ(session->poll(true), (Status{ChannelSession::kDone, 0}));
}

// A module that is not the owner waits no longer than the estimate, then reports pending; a
// long wait keeps the polling thread's trace fresh for the stall monitor.
TEST(ChannelSession, NonOwnerPollWaitsTheEstimateInSlices) {
    const std::string stem = uniqueStem();
    ChannelOptions ownerOptions = test::channelTestOptions(stem, 2);
    // The owner's clock runs 350 ms ahead: the estimate becomes 400 ms.
    ownerOptions.wallClockMs = [clock = ownerOptions.wallClockMs] { return clock() + 350; };
    Module owner(ownerOptions);
    ChannelOptions options = test::channelTestOptions(stem, 3);
    // Cuts the 400 ms wait into pieces of 20 ms, so the thread's trace can be refreshed about
    // twenty times on the way.
    options.waitSliceMs = 20;
    Module other(options);
    ASSERT_TRUE(owner.channel.open());
    ASSERT_TRUE(other.channel.open());
    // Stamps the start with the owner's clock. If the other module reads 1000, the stamp is 1350
    // and the 50 ms of the session become 50 - (1000 - 1350) = 400. No task runs, so the state
    // stays at running and the poll has to wait the estimate out.
    owner.channel.setRunning('T');
    auto session = ChannelSession::create(other.channel, test::kTestSession, nullptr);
    session->open();
    session->start();

    std::atomic<bool> polling{true};
    // Taken here because the call returns the calling thread's buffer; inside the monitor it would
    // give the monitor's own.
    ThreadTraceBuffer* buffer = &currentThreadTraceBuffer();
    // Needs no lock: only the monitor touches it until join(), and the test reads it afterwards.
    std::int64_t longestGap = 0;
    std::thread monitor([&] {
        std::int64_t last = buffer->lastActivity();
        std::int64_t lastChange = msSinceProcessStart();
        while (polling) {
            const std::int64_t now = msSinceProcessStart();
            if (buffer->lastActivity() != last) {
                last = buffer->lastActivity();
                lastChange = now;
            }
            // Updated in each round, not only when activity is seen, so a silence that lasts until
            // the end of the poll counts too.
            longestGap = std::max(longestGap, now - lastChange);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto start = Clock::now();
    const Status status = session->poll(false);
    const auto waited = Clock::now() - start;
    polling = false;
    monitor.join();
    EXPECT_EQ(status, (Status{ChannelSession::kPending, 0}));
    // Less than the full 400 ms, because the time between setRunning and the poll has already been
    // used up from the estimate.
    EXPECT_GE(waited, std::chrono::milliseconds(350));
    EXPECT_LT(waited, std::chrono::milliseconds(2000));
    EXPECT_LT(longestGap, 150) << "no stall-length silence during the poll";

    // A cancelled session stops its poll's wait.
    owner.channel.setRunning('T');
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        session->cancel();
    });
    const auto cancelStart = Clock::now();
    EXPECT_EQ(session->poll(false), (Status{ChannelSession::kPending, 0}));
    // The cancel comes after about 30 ms. A limit of 300 ms leaves room for a slow machine and is
    // still below the 400 ms of an uncancelled wait.
    EXPECT_LT(Clock::now() - cancelStart, std::chrono::milliseconds(300));
    canceller.join();
}

// Fails the channel half-way (a block nobody registered) and returns.
class FailingTask final : public ChannelTask {
public:
    FailingTask() : ChannelTask("TsFa") {}
    void run(ChannelSession& session) override {
        // Gives the test's poll time to be waiting when the failure comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        session.channel().writeBlock(0x5A5A, test::blockBytes(4, 1), false);
    }
};

// A poll that waits for work which then fails the channel ends with the close, not at the end
// of the estimate.
TEST(ChannelSession, AWaitingPollEndsWhenItsWorkClosesTheSession) {
    Module module(test::channelTestOptions(uniqueStem(), 2));
    ASSERT_TRUE(module.channel.open());
    auto session =
        ChannelSession::create(module.channel, test::kTestSession, std::make_shared<FailingTask>());
    session->open();
    session->start();
    const auto start = Clock::now();
    // A single poll must bring the close: it begins while the work still sleeps, so a pending
    // result would mean that it had stopped waiting too early.
    EXPECT_EQ(session->poll(false),
              (Status{ChannelSession::kClosed, ChannelSession::kChannelNotReady}));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

} // namespace
} // namespace me
