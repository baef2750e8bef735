/*
 * Runs HostMemoryProvider against a test host that logs the memory calls it receives and can be
 * told to fail them. A test first registers a CallContext for its thread, because whether the
 * thread serves a callback or a command decides which host service is used, or whether the
 * provider declines with null. Failures are read from the current error context and cleared
 * afterwards, so that they don't leak into later tests.
 */
#include "error_capture.h"
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/devices/host_memory_provider.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "host/call_context.h"
#include "host_standin.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/thread_trace.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using standin::HostMemoryEvent;

// A host with two GPU devices, and the calling thread serving one of its callbacks or commands.
class HostMemoryTest : public ::testing::Test {
protected:
    HostMemoryTest() {
        host.gpuDevices.resize(2);
        // The effect belongs to device 1 and not 0, so the log can tell the effect's own device
        // from a default of zero.
        abi::store<std::int32_t>(host.effectReference().data(), abi::effect_ref::kDeviceIndex, 1);
    }

    standin::Host host;
    // Made on first use, shared by the tests of this fixture and never deleted. Its constructor
    // makes it the current provider, so the former one is saved before and restored after.
    HostMemoryProvider& provider() {
        static HostMemoryProvider* made = [] {
            MemoryProvider* previous = currentMemoryProvider();
            auto* p = new HostMemoryProvider; // registers itself; the process's one stays
            setCurrentMemoryProvider(previous);
            return p;
        }();
        return *made;
    }
};

TEST_F(HostMemoryTest, CallbacksTakeDeviceBuffersAndHeapBlocksFromTheHostsDevice) {
    CallContext callback(CallContext::kCallback, host.effectReference().data());
    // Declared after the context it points to, and so destroyed before it.
    const ThreadTraceBufferGuard serving = ThreadTraceRegistry::registerThread(&callback);
    auto device = provider().allocateDevice(nullptr, 256, 0, kDeviceMemory);
    auto other = provider().allocateDevice(nullptr, 128, 0, kHostMemory);
    // This kind of memory is declined without a host call and without an error: the log below
    // holds four entries for the other two blocks, and the error context is clear.
    EXPECT_EQ(provider().allocateDevice(nullptr, 64, 0, kHostVisibleMemory), nullptr);
    ASSERT_TRUE(device && other);
    // The test sets the kind itself before releasing, and the two kinds go back through different
    // calls, slot 5 for device memory and slot 8 for host memory.
    device->kind = kDeviceMemory;
    other->kind = kHostMemory;
    EXPECT_TRUE(device->release(*device));
    EXPECT_TRUE(other->release(*other));

    const auto& log = host.memoryLog();
    ASSERT_EQ(log.size(), 4u);
    // Expected order: allocate device memory, allocate host memory, then release each in turn.
    const std::uint32_t slots[] = {4, 7, 5, 8};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log[i].table, 0u);
        EXPECT_EQ(log[i].slot, slots[i]);
        EXPECT_EQ(log[i].device, 1);
    }
    EXPECT_EQ(log[0].size, 256u);
    EXPECT_EQ(log[2].pointer, device->handle);
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST_F(HostMemoryTest, CommandsLeaveDeviceMemoryToTheDefaultProvider) {
    CallContext command(abi::command::kRender, host.inputRecord().data(),
                        host.outputRecord().data(), host.paramArray(), nullptr, nullptr);
    const ThreadTraceBufferGuard serving = ThreadTraceRegistry::registerThread(&command);
    // Null with nothing in the log means the host was not asked, which leaves the request to
    // another provider.
    EXPECT_EQ(provider().allocateDevice(nullptr, 256, 0, kDeviceMemory), nullptr);
    EXPECT_TRUE(host.memoryLog().empty());

    // Host memory comes from the memory service, up to what its 32-bit size can ask.
    auto block = provider().allocateHost(100, 0);
    ASSERT_TRUE(block);
    // One more than the largest 32-bit size. Cut to 32 bits it would become 0, so it is refused
    // before any call, and the log holds just the allocation and release of the 100-byte block.
    EXPECT_EQ(provider().allocateHost(std::uint64_t(1) << 32, 0), nullptr);
    EXPECT_TRUE(block->release(*block));
    ASSERT_EQ(host.memoryLog().size(), 2u);
    EXPECT_EQ(host.memoryLog()[0].slot, 6u);
    EXPECT_EQ(host.memoryLog()[0].size, 100u);
    EXPECT_EQ(host.memoryLog()[1].slot, 11u);
}

TEST_F(HostMemoryTest, HostFailuresAreReportedWithTheirLines) {
    CallContext callback(CallContext::kCallback, host.effectReference().data());
    const ThreadTraceBufferGuard serving = ThreadTraceRegistry::registerThread(&callback);
    host.program<abi::slot::GpuAllocate>([](std::int32_t, std::uint64_t, void**) { return -9; });
    EXPECT_EQ(provider().allocateDevice(nullptr, 256, 0, kDeviceMemory), nullptr);
    // The host's negative code is kept bit for bit in an unsigned field, hence the cast.
    EXPECT_EQ(currentErrorContext().top().code, std::uint32_t(-9));
    EXPECT_EQ(currentErrorContext().top().module, module::kHostCalls);
    EXPECT_EQ(currentErrorContext().top().line, 120u);
    test::clearPendingError();
}

TEST_F(HostMemoryTest, QueriesSumTheDevicesAndGoOnAfterAFailure) {
    // Different increments reveal which devices were asked: for a query of 10 they answer 11, 12
    // and 13, so 11 alone means device 0 and a sum over the three would be 36.
    host.gpuDevices[0].memoryAnswer = [](std::uint64_t v) { return v + 1; };
    host.gpuDevices[1].memoryAnswer = [](std::uint64_t v) { return v + 2; };
    host.gpuDevices.push_back({});
    host.gpuDevices[2].memoryAnswer = [](std::uint64_t v) { return v + 3; };
    // A CUDA device of the host is asked also in a process without CUDA.
    int context = 0;
    host.gpuDevices[0].framework = abi::gpu_device::kHostCuda;
    host.gpuDevices[0].cudaContext = &context;
    std::uint64_t out = 0;
    {
        CallContext command(abi::command::kRender, host.inputRecord().data(),
                            host.outputRecord().data(), host.paramArray(), nullptr, nullptr);
        const ThreadTraceBufferGuard serving = ThreadTraceRegistry::registerThread(&command);
        // Without the host-version flag a command asks device 0 only.
        EXPECT_TRUE(provider().query(10, out));
        EXPECT_EQ(out, 11u);
    }

    CallContext callback(CallContext::kCallback, host.effectReference().data());
    const ThreadTraceBufferGuard inCallback = ThreadTraceRegistry::registerThread(&callback);
    // The callback is limited to device 1, the effect's device, although the host now has three.
    EXPECT_EQ(hostDeviceRange(), (std::pair<std::int32_t, std::int32_t>{1, 1}));
    int asked = 0;
    host.program<abi::slot::GpuQueryMemory>(
        [&](std::int32_t, std::uint64_t, std::uint64_t*) { return ++asked, -4; });
    EXPECT_FALSE(provider().query(10, out));
    EXPECT_EQ(currentErrorContext().top().line, 196u);
    test::clearPendingError();
    host.program<abi::slot::GpuQueryDevice>([](std::int32_t, std::int32_t, void*) { return -5; });
    EXPECT_FALSE(provider().query(10, out));
    EXPECT_EQ(currentErrorContext().top().line, 185u);
    // Still 1 after the second query: the device is looked up before its memory is queried, so a
    // failed lookup never reaches the counting function. The two failures are told apart by the
    // positions they report, 196 and 185.
    EXPECT_EQ(asked, 1);
    test::clearPendingError();
}

TEST_F(HostMemoryTest, TheHostsOpenClDeviceIsHandedOverWithItsQueue) {
    const standin::HostOpenCl* cl = standin::hostOpenCl();
    ASSERT_TRUE(cl);
    initOpenCl();
    DeviceCache cache;
    const standin::ByteRecord record = host.gpuDeviceRecord(0);
    // A placeholder for an unknown framework would make this cast null, which the assertion below
    // catches before the device is used.
    const auto device =
        std::dynamic_pointer_cast<OpenClDevice>(cache.deviceForHost(record.data(), 0));
    ASSERT_TRUE(device && device->usable());
    // Equal handles show that the device works on the host's own queue and context instead of
    // creating new ones.
    EXPECT_EQ(device->queue(), cl->queue);
    EXPECT_EQ(device->context(), cl->context);
    EXPECT_EQ(device->record()->info.deviceName, cl->deviceName);
}

} // namespace
} // namespace me
