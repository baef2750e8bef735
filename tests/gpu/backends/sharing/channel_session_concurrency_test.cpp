/*
 * Lets six threads, three on each of two channels with the same object names, run sessions on one
 * shared task. Each thread creates, opens and starts its own session, polls it until it is done,
 * then reads block A. All six must see the end of the work, while the task has run once.
 */
#include "channel_test_options.h"
#include "gpu/backends/sharing/channel_session.h"
#include "gpu/backends/sharing/channel_task.h"
#include "gpu/backends/sharing/shared_memory_channel.h"
#include "platform/process.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace me {
namespace {

// Clients of two modules start and poll from threads of their own while the owner's worker
// publishes; the clients end before the worker may have.
TEST(ChannelSessionThreads, ClientsOnManyThreadsShareOneRun) {
    const std::string stem = "t" + std::to_string(platform::processId());
    SharedMemoryChannel owner(test::channelTestOptions(stem, 2));
    SharedMemoryChannel other(test::channelTestOptions(stem, 3));
    for (SharedMemoryChannel* channel : {&owner, &other}) {
        channel->registerSpec(test::kTestSession);
        ASSERT_TRUE(channel->open());
    }
    // One task object for both modules, so its counter would also show a run started by the wrong
    // one.
    auto task = std::make_shared<test::PublishTask>();
    std::atomic<int> done{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 6; ++i)
        clients.emplace_back([&, i] {
            auto session = ChannelSession::create(i % 2 ? other : owner, test::kTestSession, task);
            session->open();
            session->start();
            // Bounded, so a client that never sees kDone leaves the count below 6 instead of
            // hanging the test.
            for (int round = 0; round < 1000; ++round) {
                if (session->poll(false).state == ChannelSession::kDone) {
                    ++done;
                    break;
                }
            }
            std::vector<unsigned char> bytes;
            bool changed = false;
            (i % 2 ? other : owner).readBlock(test::kBlockA, bytes, changed);
        });
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(done.load(), 6);
    EXPECT_EQ(task->runs.load(), 1);
}

} // namespace
} // namespace me
