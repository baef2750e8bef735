/*
 * Exercises how device memory blocks are obtained, filed, passed between owners and given back,
 * and how copies are clipped and laid out. A heap-backed device takes the place of a GPU, so the
 * tests can read block bytes directly and count releases. Requests go through
 * allocateDeviceMemory, which can consult a process-wide memory provider before the device, and
 * the resulting blocks are filed in a process-wide registry. Because that state and the device's
 * static counters outlive a test, counts are compared with values taken at the start, and tests
 * that change the provider put it back.
 */
#include "error_capture.h"
#include "gpu/backends/devices/gpu_device.h"
#include "gpu/passes/core/device_memory.h"
#include "gpu/passes/core/gpu_memory_registry.h"
#include "runtime/trace/trace_scope.h"

#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace me {
namespace {

// Blocks from the heap; device memory fails (reported) when `failDeviceMemory` is set.
class HeapDevice final : public GpuDevice {
public:
    HeapDevice() : GpuDevice(kFrameworkCuda, PackedStatus{}) {}
    std::unique_ptr<GpuBufferHandle> allocate(std::uint64_t size, std::uint32_t,
                                              std::int32_t kind) override {
        // Refusing one kind alone lets a request with fallback succeed on its next attempt.
        if (failDeviceMemory && kind == kDeviceMemory) {
            TraceScope scope("Test");
            currentErrorContext().report(ErrorCode{77}, kNoDetail, module::kCudaDriver,
                                         SourceLine{1}, scope);
            return nullptr;
        }
        return makeHandle(new std::vector<unsigned char>(size));
    }
    // Each size is logged, so a test can see into how many device copies a region was split.
    void copy(const MemoryRef& to, const MemoryRef& from, std::uint64_t n, bool) override {
        copies.push_back(n);
        std::memmove(to.data(), from.data(), n);
    }
    // The handle keeps just the address of the bytes, so the vector itself is remembered in `live`
    // for release to delete.
    static std::unique_ptr<GpuBufferHandle> makeHandle(std::vector<unsigned char>* block) {
        live.push_back(block);
        return std::make_unique<GpuBufferHandle>(release, block->data(), block->size());
    }
    // Works without a device object, which is why the counter and the list are static. The owning
    // vector is found by comparing data addresses, and the call is counted even when none matches.
    static bool release(GpuBufferHandle& handle) {
        ++released;
        for (auto it = live.begin(); it != live.end(); ++it)
            if ((*it)->data() == handle.handle) {
                delete *it;
                live.erase(it);
                // Erasing invalidates the iterator, so the loop has to stop here.
                break;
            }
        return true;
    }
    bool failDeviceMemory = false;
    std::vector<std::uint64_t> copies;
    static inline int released = 0;
    static inline std::vector<std::vector<unsigned char>*> live;
};

// Counts what it is asked and yields nothing.
class CountingProvider final : public MemoryProvider {
public:
    // The provider test never passes this object to setCurrentMemoryProvider and still sees it
    // asked, so construction is what makes it current.
    CountingProvider() : MemoryProvider(true) {}
    std::unique_ptr<GpuBufferHandle> allocateDevice(GpuDevice*, std::uint64_t, std::uint32_t,
                                                    std::int32_t) override {
        ++asked;
        TraceScope scope("Test");
        // Leaves a report as a failing provider would, so the test can tell whether the allocation
        // clears it.
        currentErrorContext().report(ErrorCode{5}, kNoDetail, module::kHostCalls, SourceLine{1},
                                     scope);
        return nullptr;
    }
    int asked = 0;
};

// Puts the process's provider back after a test replaced it.
class ProviderRestorer {
public:
    ~ProviderRestorer() { setCurrentMemoryProvider(previous_); }

private:
    // Captured at construction, so the restorer has to be declared before anything that replaces
    // the provider.
    MemoryProvider* previous_ = currentMemoryProvider();
};

TEST(GpuMemoryRegistry, FallbackTakesHostVisibleMemoryWithoutAVisibleError) {
    HeapDevice device;
    device.failDeviceMemory = true;
    OwnedMemoryRef block;
    ASSERT_TRUE(allocateDeviceMemory(&device, 256, block, AllocOptions().forDeviceWithFallback()));
    // The kind shows that the second attempt served the request, not the refused device memory.
    EXPECT_EQ(block.kind(), kHostVisibleMemory);
    EXPECT_TRUE(block.owns());
    EXPECT_EQ(block.size(), 256u);
    // The first attempt reported code 77; since the request as a whole succeeded, that report must
    // not reach the caller.
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST(GpuMemoryRegistry, AProviderFailureFallsBackToTheDevice) {
    const ProviderRestorer restore;
    HeapDevice device;
    CountingProvider provider;
    OwnedMemoryRef block;
    ASSERT_TRUE(allocateDeviceMemory(&device, 64, block, AllocOptions().forDevice()));
    // The provider is asked first; its null result and its report are dropped, and the block comes
    // from the device.
    EXPECT_EQ(provider.asked, 1);
    EXPECT_TRUE(currentErrorContext().isClear());

    // Flag 2 never asks the provider.
    ASSERT_TRUE(allocateDeviceMemory(
        &device, 64, block,
        AllocOptions().forDevice().setFlags(AllocOptions::kSkipCurrentProvider)));
    EXPECT_EQ(provider.asked, 1);
}

// Having no provider differs from having one that fails: the device here could serve the request,
// yet the allocation fails and the block stays empty.
TEST(GpuMemoryRegistry, WithoutAProviderTheAllocationFailsWithItsReport) {
    const ProviderRestorer restore;
    setCurrentMemoryProvider(nullptr);
    HeapDevice device;
    OwnedMemoryRef block;
    EXPECT_FALSE(allocateDeviceMemory(&device, 64, block, AllocOptions().forDevice()));
    const ErrorRecord& error = currentErrorContext().top();
    EXPECT_EQ(error.code, 10013u);
    EXPECT_EQ(error.module, module::kRuntime);
    EXPECT_EQ(error.line, 229u);
    EXPECT_EQ(error.tag, traceTag("MChA"));
    EXPECT_EQ(block.blockHandle(), nullptr);
    // The failed call leaves its report pending, so it is dropped before the next test.
    test::clearPendingError();
}

TEST(GpuMemoryRegistry, OwnersReturnTheirBlockAndCopiesNeverOwn) {
    HeapDevice device;
    GpuMemoryRegistry& registry = GpuMemoryRegistry::instance();
    const std::size_t before = registry.blockCount();
    const int released = HeapDevice::released;
    OwnedMemoryRef block;
    ASSERT_TRUE(allocateDeviceMemory(&device, 64, block, AllocOptions().forDevice()));
    // Allocating into a reference that already owns a block replaces that block, so two
    // allocations add one release and one net registry entry.
    ASSERT_TRUE(allocateDeviceMemory(&device, 64, block, AllocOptions().forDevice()));
    EXPECT_EQ(HeapDevice::released, released + 1); // the old block went back first
    EXPECT_EQ(registry.blockCount(), before + 1);
    {
        OwnedMemoryRef copy;
        // Copy assignment shares the handle without ownership, so the end of this scope must
        // release nothing.
        copy = block;
        EXPECT_FALSE(copy.owns());
        EXPECT_EQ(copy.blockHandle(), block.blockHandle());
    }
    EXPECT_EQ(HeapDevice::released, released + 1);
    OwnedMemoryRef moved(std::move(block));
    EXPECT_TRUE(moved.owns());
    EXPECT_FALSE(block.owns());
    OwnedMemoryRef target;
    // Ownership has now passed from block to moved to target, and only the last holder returns the
    // block: two allocations, two releases.
    target = std::move(moved);
    EXPECT_TRUE(target.owns());
    target.release();
    EXPECT_EQ(HeapDevice::released, released + 2);
    EXPECT_EQ(registry.blockCount(), before);

    // A stack address was never filed, so the registry refuses it, but the caller's pointer is
    // still set to null.
    int notFiled = 0;
    void* handle = &notFiled;
    EXPECT_FALSE(registry.releaseBlock(handle));
    EXPECT_EQ(handle, nullptr);
}

TEST(GpuMemoryRegistry, HostMemoryComesFromTheHeap) {
    OwnedMemoryRef block;
    ASSERT_TRUE(allocateDeviceMemory(nullptr, 4096, block, AllocOptions().reset()));
    EXPECT_EQ(block.kind(), kHostMemory);
    EXPECT_EQ(block.address(), block.blockHandle());
    std::memset(block.data(), 1, 4096);
    std::unique_ptr<GpuBufferHandle> taken;
    EXPECT_TRUE(GpuMemoryRegistry::instance().takeBlock(block.blockHandle(), taken));
    EXPECT_EQ(taken->word0, 0);
    // takeBlock moved the handle out of the registry, so the reference must give up ownership
    // before the test releases the block itself.
    block.disown();
    taken->release(*taken);
}

TEST(DeviceMemory, CopiesStayInsideBothViews) {
    HeapDevice device;
    std::vector<unsigned char> big(100), small(60, 0);
    std::iota(big.begin(), big.end(), 0);
    // The smaller view sets the limit: 100 source bytes into 60 copies 60.
    copyDeviceMemory(&device, MemoryRef::host(small.data(), 60), MemoryRef::host(big.data(), 100),
                     CopyRegion());
    EXPECT_TRUE(std::equal(small.begin(), small.end(), big.begin()));
    EXPECT_TRUE(device.copies.empty()); // host to host, directly

    // Ten rows of 8 bytes into room for four.
    std::vector<unsigned char> rows(10 * 16, 9), room(4 * 8 + 4, 0);
    CopyRegion region;
    region.linear = false;
    region.rows = 10;
    region.rowBytes = 8;
    region.sourcePitch = 16;
    region.destinationPitch = 8;
    // Heap bytes labelled as device memory, which sends the copy through the device, where it is
    // logged.
    const MemoryRef deviceView(room.data(), kDeviceMemory, room.data(), room.size(), 0);
    copyDeviceMemory(&device, deviceView, MemoryRef::host(rows.data(), rows.size()), region);
    // The room is 36 bytes: four rows end at byte 32 and a fifth would need 40, so it is dropped
    // whole and the last 4 bytes stay 0.
    EXPECT_EQ(device.copies, (std::vector<std::uint64_t>(4, 8)));
    EXPECT_EQ(room[31], 9);
    EXPECT_EQ(room[32], 0);
}

TEST(CopyRegion, ImagesCopyLinearlyOnlyWhenTheirRowsLineUp) {
    struct Case {
        ImageCopyView destination, source;
        bool forceLinear;
        bool linear;
        std::uint64_t length;
    };
    // Rows of 400 bytes at pitch 512 have gaps, so they copy linearly only when forced, and then
    // the length stops at the last row's pixels: 512 * 9 + 400 = 5008. Differing pitches never
    // copy linearly, even when forced.
    const Case cases[] = {
        {{10, 400, 400, 4000}, {10, 400, 400, 4000}, false, true, 4000},
        {{10, 400, 512, 5120}, {10, 400, 512, 5120}, false, false, 0},
        {{10, 400, 512, 5120}, {10, 400, 512, 5120}, true, true, 512 * 9 + 400},
        {{0, 400, 400, 0}, {0, 400, 400, 0}, false, true, 0},
        {{10, 400, 400, 4000}, {10, 400, 512, 5120}, true, false, 0},
    };
    for (const Case& c : cases) {
        CopyRegion region;
        region.length = 0;
        region.forImages(c.destination, c.source, c.forceLinear);
        EXPECT_EQ(region.linear, c.linear);
        EXPECT_EQ(region.length, c.length);
        if (!c.linear) {
            EXPECT_EQ(region.rows, std::uint64_t(c.destination.height));
            EXPECT_EQ(region.rowBytes, c.destination.rowBytes);
            EXPECT_EQ(region.sourcePitch, c.source.pitch);
        }
    }
}

} // namespace
} // namespace me
