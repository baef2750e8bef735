/*
 * Checks how ChannelServer::requestLoop takes the render lock when another process holds it. The
 * fixture gives its servers and its helper processes one stem, so they meet on the same lock and
 * counter. In these tests a peer's line "held" is read before the test goes on, so the lock is
 * known to be taken by then. What follows depends on the holder: it dies, is stopped, or keeps
 * counting.
 */
#include "channel_test_options.h"
#include "error_capture.h"
#include "gpu/backends/sharing/channel_server.h"
#include "helper_process.h"
#include "platform/process.h"
#include "runtime/trace/trace_tag.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace me {
namespace {

using Clock = std::chrono::steady_clock;

class RenderLockAcrossProcesses : public ::testing::Test {
protected:
    void SetUp() override { test::clearPendingError(); }
    void TearDown() override { test::clearPendingError(); }
    // Puts the program and the stem before the mode: {"render"} becomes {ME_CHANNEL_PEER, stem_,
    // "render"}.
    test::HelperProcess peer(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {ME_CHANNEL_PEER, stem_});
        return test::HelperProcess(arguments);
    }

    const std::string stem_ = "r" + std::to_string(platform::processId()) + "-" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Has to stay below stem_: members are initialised in the order of their declaration.
    const ChannelOptions options_ = test::channelTestOptions(stem_, 2);
};

TEST_F(RenderLockAcrossProcesses, EveryAcquisitionCountsOnce) {
    ChannelServer server(options_);
    const std::int32_t before = server.count();
    for (int i = 1; i <= 2; ++i) {
        // Declared inside the loop so that the lock is given back before the next round and before
        // the peer asks for it.
        ScopedLock held;
        ASSERT_TRUE(server.requestLoop(held).ownsLock());
        EXPECT_EQ(server.count(), before + i);
    }
    test::HelperProcess other = peer({"render"});
    ASSERT_EQ(other.readLine(), "held");
    EXPECT_EQ(server.count(), before + 3) << "other processes count on the same counter";
}

TEST_F(RenderLockAcrossProcesses, HolderKilledLetsTheWaiterIn) {
    test::HelperProcess holder = peer({"render"});
    ASSERT_EQ(holder.readLine(), "held");
    ChannelOptions options = options_;
    options.renderLockTimeoutMs = 5000;
    ChannelServer server(options);
    std::thread killer([&] {
        // Gives requestLoop time to start waiting; the 5000 ms timeout leaves ample room after the
        // kill.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        holder.kill(SIGKILL);
    });
    ScopedLock held;
    EXPECT_TRUE(server.requestLoop(held).ownsLock());
    killer.join();
    EXPECT_EQ(test::pendingErrorCode(), 0u);
}

TEST_F(RenderLockAcrossProcesses, StoppedHolderWithAStillCounterGivesUpAfterOneRound) {
    test::HelperProcess holder = peer({"render"});
    ASSERT_EQ(holder.readLine(), "held");
    // Freezes the peer with the lock still held, so its counter stands still.
    holder.kill(SIGSTOP);
    ChannelServer server(options_);
    ScopedLock held;
    const auto start = Clock::now();
    EXPECT_FALSE(server.requestLoop(held).ownsLock());
    // 2 * 300 = 600 ms: one round of waiting fits, a second full one does not.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2 * options_.renderLockTimeoutMs));
    const ErrorRecord& error = currentErrorContext().top();
    EXPECT_EQ(error.code, 12000u);
    EXPECT_EQ(error.module, module::kRuntime);
    EXPECT_EQ(error.line, 56u);
    EXPECT_EQ(error.tag, traceTag("ACRL"));
    holder.kill(SIGCONT);
}

TEST_F(RenderLockAcrossProcesses, MovingCounterKeepsTheWaiterWaiting) {
    test::HelperProcess holder = peer({"count", "900"});
    ASSERT_EQ(holder.readLine(), "held");
    ChannelServer server(options_); // 300 ms rounds: three of them pass while the peer holds
    ScopedLock held;
    EXPECT_TRUE(server.requestLoop(held).ownsLock());
    EXPECT_EQ(holder.readLine(), "released");
    EXPECT_EQ(test::pendingErrorCode(), 0u);
}

} // namespace
} // namespace me
