// Render memory inside host callbacks comes from the host and goes back to the host device it
// came from, whichever call returns it.
#include "gpu/backends/devices/host_memory_provider.h"
#include "gpu/passes/core/device_memory.h"
#include "gpu/passes/core/gpu_memory_registry.h"
#include "host/call_context.h"
#include "host_standin.h"
#include "runtime/trace/thread_trace.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(HostProvidedMemory, BlocksGoBackToTheDeviceTheyCameFrom) {
    ASSERT_NE(currentMemoryProvider(), nullptr); // installed at load
    standin::Host host;
    // Two devices let the allocating call use index 1 and the releasing call index 0, so a block
    // returned to the wrong one shows in the log.
    host.gpuDevices.resize(2);
    void* ref = host.effectReference().data();
    OwnedMemoryRef block;
    {
        abi::store<std::int32_t>(ref, abi::effect_ref::kDeviceIndex, 1);
        CallContext render(CallContext::kCallbackRender, ref);
        const ThreadTraceBufferGuard serving = ThreadTraceRegistry::registerThread(&render);
        // No device is passed; the render context registered for this thread leads the request to
        // the host.
        ASSERT_TRUE(allocateDeviceMemory(nullptr, 512, block, AllocOptions().forDevice()));
    }
    std::unique_ptr<GpuBufferHandle> filed;
    ASSERT_TRUE(GpuMemoryRegistry::instance().takeBlock(block.blockHandle(), filed));
    EXPECT_EQ(filed->word0, 1); // from the current provider
    EXPECT_EQ(filed->kind, kDeviceMemory);
    // The handle was taken out just to inspect it and must be filed again, or the later release
    // would not find the block.
    GpuMemoryRegistry::instance().registerBlock(block, true, kDeviceMemory, std::move(filed));
    {
        abi::store<std::int32_t>(ref, abi::effect_ref::kDeviceIndex, 0);
        CallContext later(CallContext::kCallback, ref);
        const ThreadTraceBufferGuard serving = ThreadTraceRegistry::registerThread(&later);
        block.release();
    }
    const auto& log = host.memoryLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].slot, 4u);
    EXPECT_EQ(log[0].device, 1);
    EXPECT_EQ(log[1].slot, 5u);
    // The return names device 1, although the call in progress at that time had index 0.
    EXPECT_EQ(log[1].device, 1);
    EXPECT_EQ(log[1].pointer, log[0].pointer);
}

} // namespace
} // namespace me
