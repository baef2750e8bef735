/*
 * Checks that one HostRenderer shared by several threads picks its device a single time. Eight
 * threads wait on a flag, then call warmUpDevice together, and the count kept by the device source
 * is read after all have joined.
 */
#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "effects/render/gpu_render_passes.h"
#include "effects/render/host_renderer.h"
#include "gpu/backends/devices/gpu_device.h"
#include "host/call_context.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace me {
namespace {

class CountingDevices final : public RenderDeviceSource {
public:
    // Atomic, since a renderer that failed this test would raise it from several threads at once.
    std::atomic<int> picks{0};
    std::shared_ptr<GpuDevice> pickDevice() override {
        ++picks;
        return std::make_shared<GpuDevice>(kFrameworkNone);
    }
    std::shared_ptr<GpuDevice> deviceForHost(CallContext&, const void*) override { return nullptr; }
};

TEST(HostRendererConcurrency, RacingThreadsWarmTheDeviceUpOnce) {
    EffectInstance owner(kModuleEffectId);
    CountingDevices devices;
    GpuRenderPasses passes;
    ChannelOptions channel = defaultChannelOptions();
    const std::string prefix = "me-frames-race-" + std::to_string(getpid()) + "-";
    channel.objectName = [prefix](char a, char b, ObjectNameScope) { return prefix + a + b; };
    HostRenderer renderer(owner, {devices, passes, channel});
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // Holds each thread until all eight exist. Without the gate the first could finish its
            // warm-up before the last was started, and nothing would race.
            while (!go.load())
                std::this_thread::yield();
            renderer.warmUpDevice(CallContext::internal());
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(devices.picks.load(), 1);
}

} // namespace
} // namespace me
