/*
 * Runs a device-list session over a shared memory channel twice: once with an enumeration that may
 * finish at once, once with one held past its 30 ms limit. A promise gate holds the enumeration
 * back, an atomic flag tells that it has ended, and a hook on the channel's write steps records
 * how the session polls while the list goes out. The published block is then read back through the
 * same channel and unpacked into a second DeviceCache.
 */
#include "channel_test_options.h"
#include "devices/fake_backend.h"
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/sharing/channel_session.h"
#include "gpu/backends/sharing/shared_gpu_session.h"
#include "gpu/backends/sharing/shared_memory_channel.h"
#include "platform/process.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace me {
namespace {

using Clock = std::chrono::steady_clock;

std::string uniqueStem() {
    static int counter = 0;
    return "g" + std::to_string(platform::processId()) + "-" + std::to_string(++counter);
}

// Keeps the order and length of the list, so comparing the result with a one-element vector also
// proves that exactly one device was published.
std::vector<PackedStatus> statuses(const DeviceList& devices) {
    std::vector<PackedStatus> found;
    for (const auto& device : devices)
        found.push_back(device->status);
    return found;
}

// The enumeration finds one CUDA record and opens its device, once the gate opens.
TEST(SharedGpuSession, PublishesTheListFoundInTimeElseOneTimedOutDevicePerBackEnd) {
    const test::FakeCudaRow cudaRow;
    for (const bool late : {false, true}) {
        ChannelOptions options = test::channelTestOptions(uniqueStem(), 2);
        options.enumerationTimeoutMs = late ? 30 : 10000;
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        auto ended = std::make_shared<std::atomic<bool>>(false);
        // The closure holds its own copies of the gate and the flag, because in the late run it
        // goes on after the session has stopped waiting for it.
        options.enumerate = [open, ended](DeviceCache& cache) {
            open.wait();
            auto record = test::fakeRecord(1, 1);
            cache.cudaRecords.add(record);
            auto device = std::make_shared<test::FakeDevice>(PackedStatus{});
            device->key = record->key;
            cache.cudaDevices.push_back(device);
            *ended = true;
        };
        std::shared_ptr<ChannelSession> session;
        std::atomic<int> publishedWhilePending{0};
        // Captures the session variable by reference, as it is only assigned further down; a write
        // before that assignment would call poll through a null pointer. Each step adds 1 if the
        // session still polls as pending, else 0.
        options.writeStep = [&](ChannelWriteStep) {
            publishedWhilePending += session->poll(true).state == ChannelSession::kPending;
        };
        if (!late)
            gate.set_value();

        SharedMemoryChannel channel(options);
        channel.registerSpec(kDeviceListSession);
        ASSERT_TRUE(channel.open());
        session = ChannelSession::create(channel, kDeviceListSession,
                                         std::make_shared<SharedGpuSession>());
        session->open();
        session->start();
        // One deadline serves both this loop and the later wait for the worker, so a hang ends as
        // a failed expectation.
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (session->poll(true).state == ChannelSession::kPending && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(session->poll(true), (ChannelSession::Status{ChannelSession::kDone, 0}));
        EXPECT_EQ(publishedWhilePending.load(), 1) << "published once, before the close";

        BlobReader reader(kDeviceListBlockId);
        bool changed = false;
        ASSERT_TRUE(channel.readBlock(reader, changed));
        ASSERT_TRUE(changed);
        DeviceCache published;
        published.read(reader);
        EXPECT_TRUE(published.openClRecords.order().empty());
        if (late) {
            const std::vector<PackedStatus> timedOut{{device_status::kEnumerationTimedOut, 0}};
            EXPECT_TRUE(published.cudaRecords.order().empty());
            EXPECT_EQ(statuses(published.openClDevices), timedOut);
            EXPECT_EQ(statuses(published.cudaDevices), timedOut);
            // The late worker finishes into a list of its own that nobody publishes.
            gate.set_value();
            while (!*ended && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_TRUE(*ended);
            // The block was read once already, so an unchanged result here means that the worker's
            // late end wrote no new version.
            ASSERT_TRUE(channel.readBlock(reader, changed));
            EXPECT_FALSE(changed);
        } else {
            // An enumeration that ends in time without OpenCL devices leaves that list empty; the
            // timed-out placeholder belongs to the late run alone.
            EXPECT_EQ(published.cudaRecords.order().size(), 1u);
            EXPECT_TRUE(published.openClDevices.empty());
            EXPECT_EQ(statuses(published.cudaDevices), std::vector<PackedStatus>{PackedStatus{}});
        }
    }
}

} // namespace
} // namespace me
