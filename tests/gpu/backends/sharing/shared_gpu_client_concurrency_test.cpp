/*
 * Lets twelve threads pick devices at once through four clients, two on the owner's channel and
 * two on another module's. The clients are built first and then started in order, after which the
 * owner's enumeration supplies the single OpenCL device that both modules hand out. Every pick
 * must give a usable device, and the enumeration must have run once.
 */
#include "channel_test_options.h"
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/backends/opencl/opencl_device_record.h"
#include "gpu/backends/sharing/shared_gpu_client.h"
#include "platform/process.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace me {
namespace {

// Clients of two modules, built before any refresh, pick devices from several threads each
// while the owner's worker enumerates once and publishes.
TEST(SharedGpuClientThreads, ClientsOfTwoModulesPickFromManyThreads) {
    const std::string stem = "u" + std::to_string(platform::processId());
    std::atomic<int> enumerations{0};
    ChannelOptions ownerOptions = test::channelTestOptions(stem, 2);
    // Runs on the owner's worker, not on the test's thread, hence the atomic counter.
    ownerOptions.enumerate = [&](DeviceCache& cache) {
        ++enumerations;
        const DeviceKey key{0, kFrameworkOpenCl, 1};
        cache.openClRecords.add(makeOpenClRecord(key));
        auto device = std::make_shared<OpenClDevice>(PackedStatus{});
        device->key = key;
        cache.openClDevices.push_back(device);
    };
    // Declared after the counter that the enumeration captures and before the clients that use the
    // channels, so destruction in reverse order takes the clients first.
    SharedMemoryChannel owner(ownerOptions);
    SharedMemoryChannel other(test::channelTestOptions(stem, 3));
    std::vector<std::unique_ptr<SharedGpuClient>> clients;
    for (int i = 0; i < 4; ++i)
        clients.push_back(std::make_unique<SharedGpuClient>(i % 2 ? other : owner));
    // The owner opens first: the other module's handshake waits for it.
    for (const auto& client : clients)
        client->start();

    std::atomic<int> usable{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&, i] {
            // Three threads share a client: threads 0, 4 and 8 all use client 0.
            SharedGpuClient& client = *clients[std::size_t(i % 4)];
            for (int round = 0; round < 20; ++round)
                usable += client.pickDevice()->usable() ? 1 : 0;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(usable.load(), 12 * 20);
    EXPECT_EQ(enumerations.load(), 1);
}

} // namespace
} // namespace me
