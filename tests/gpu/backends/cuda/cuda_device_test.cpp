// The CUDA devices against the stand-in: discovery, records, opening, memory, copies and the
// context guard.

#include "cuda_standin_fixture.h"
#include "error_capture.h"
#include "gpu/backends/cuda/cuda_context_guard.h"
#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/backends/cuda/cuda_discovery.h"
#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/devices/device_registry.h"
#include "gpu/backends/devices/gpu_frameworks.h"
#include "gpu/backends/devices/host_memory_provider.h"
#include "host/call_context.h"
#include "host_standin.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"
#include "trace_inspect.h"

#include <gtest/gtest.h>

namespace me::cuda::test {
namespace {

using me::test::FreshTrace;
using me::test::pendingErrorCode;
using me::test::textOf;

BlobReader readerOf(const BlobWriter& writer) {
    BlobReader reader;
    reader.load(writer.bytes());
    return reader;
}

// The calls of these entries, in order.
std::vector<std::string> callNames(std::initializer_list<std::string> entries) {
    std::vector<std::string> names;
    CudaStandinCall call;
    for (std::size_t i = 0; cudaStandinCallAt(i, &call) == 0; ++i)
        for (const std::string& entry : entries)
            if (entry == call.function)
                names.push_back(entry);
    return names;
}

// The fields of the scopes of a tag, as text.
std::vector<std::string> scopeTexts(const FreshTrace& trace, const std::string& tag) {
    std::vector<std::string> texts;
    // Only the entering step of a scope is taken, so a scope counts once.
    for (const auto& step : trace.steps())
        if (step.tag == tag && step.kind == TraceEntryKind::kEnter)
            texts.push_back(textOf(*step.event));
    return texts;
}

class CudaDeviceTest : public CudaStandinTest {
protected:
    void SetUp() override {
        CudaStandinTest::SetUp();
        // An error left over from earlier code would change results here, since a copy does
        // nothing while an error is pending.
        ASSERT_TRUE(currentErrorContext().isClear());
    }
    void TearDown() override {
        currentErrorContext().clear();
        CudaStandinTest::TearDown();
    }

    // A device opened from the stand-in's device 0.
    std::shared_ptr<CudaDevice> openDevice() {
        DeviceRegistry registry;
        addCudaDevices(registry, CudaDriverInfo::of(13000, 13000));
        auto device = std::make_shared<CudaDevice>(PackedStatus{device_status::kNotOpened, 0});
        // Open returns its outcome, and the helper stores it in the device, as the copies and the
        // blob test work with a device whose status is good.
        device->status = device->open(registry.order().at(0));
        EXPECT_TRUE(device->status.ok());
        return device;
    }
};

TEST_F(CudaDeviceTest, DiscoveryFollowsTheDriverAndSkipsUnusableDevices) {
    // The cases sit on both sides of the lowest usable driver: 11079 gives a single record with an
    // error status, 11080 gives one record per device. With driver 0 the device count is not even
    // asked for.
    struct Case {
        const char* name;
        std::int32_t driver;
        std::vector<int> majors;            // one device per entry
        std::vector<std::int32_t> ordinals; // of the records, in order
        PackedStatus status;                // of every record
        bool countAsked;
    } cases[] = {
        {"no driver", 0, {7, 7}, {}, {}, false},
        {"driver too old", 11079, {7, 7}, {0}, {device_status::kCudaDriverTooOld, 0}, true},
        {"usable driver", 11080, {7, 7}, {0, 1}, {}, true},
        {"unusable device skipped", 12000, {7, 9999, 8}, {0, 2}, {}, true},
        {"no device", 12000, {}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the devices and calls of the previous case, so the counts below belong to this
        // case alone.
        cudaStandinReset();
        cudaStandinSetNoDeviceResult(0);
        for (int major : c.majors)
            cudaStandinAddDevice("Dev", 1 << 30, 256, major, 5);
        DeviceRegistry registry;
        addCudaDevices(registry, CudaDriverInfo::of(c.driver, 13000));
        EXPECT_EQ(callsOf("cudaGetDeviceCount").size(), c.countAsked ? 1u : 0u);
        ASSERT_EQ(registry.size(), c.ordinals.size());
        for (std::size_t i = 0; i < c.ordinals.size(); ++i) {
            const auto& record = dynamic_cast<const CudaDeviceRecord&>(*registry.order()[i]);
            // The key counts records without gaps, while the ordinal keeps CUDA's own number. With
            // majors 7, 9999 and 8 the middle device is dropped, so keys 0 and 1 go with ordinals
            // 0 and 2.
            EXPECT_EQ(record.key, (DeviceKey{std::int32_t(i), kFrameworkCuda, 1}));
            EXPECT_EQ(record.ordinal, c.ordinals[i]);
            EXPECT_EQ(record.status, c.status);
        }
    }
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST_F(CudaDeviceTest, AFailedCountGivesOneRecordWithTheError) {
    cudaStandinFail("cudaGetDeviceCount", 3, 0, nullptr, 0);
    DeviceRegistry registry;
    addCudaDevices(registry, CudaDriverInfo::of(12000, 13000));
    ASSERT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.order()[0]->key.toText(), "Oc0");
    // The runtime's error code 3 is kept as the detail of the status.
    EXPECT_EQ(registry.order()[0]->status, (PackedStatus{device_status::kCudaCountUnreadable, 3}));
}

TEST_F(CudaDeviceTest, ARecordOfAFailedDiscoveryOpensWithoutCallingCuda) {
    cudaStandinAddDevice("Second", 1 << 30, 256, 7, 5);
    DeviceRegistry registry;
    addCudaDevices(registry, CudaDriverInfo::of(11079, 13000));
    // Two devices are present, but a driver that is too old yields one record for all of them.
    ASSERT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.order()[0]->key.toText(), "Oc0");
    const std::size_t calls = cudaStandinCallCount();
    CudaDevice device(PackedStatus{device_status::kNotOpened, 0});
    // Open hands back the status already stored in the record, and the unchanged call count proves
    // that it made no CUDA call.
    EXPECT_EQ(device.open(registry.order()[0]),
              (PackedStatus{device_status::kCudaDriverTooOld, 0}));
    EXPECT_EQ(cudaStandinCallCount(), calls);
}

TEST_F(CudaDeviceTest, VersionTextsAndDescriptions) {
    // The text is the version divided by 1000, a dot and the plain remainder: 11080 gives 11 and
    // 80, 12000 gives 12 and 0.
    EXPECT_EQ(versionText(11080), "11.80");
    EXPECT_EQ(versionText(12000), "12.0");
    cudaStandinReset();
    cudaStandinAddDevice("Big GPU", std::uint64_t(8) << 30, 512, 8, 6);
    DeviceRegistry registry;
    addCudaDevices(registry, CudaDriverInfo::of(12040, 13010));
    const auto record = findCudaRecord(registry, {0, kFrameworkCuda, 1});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, "Big GPU");
    // Major 8 and minor 6 combine to 8 * 10 + 6 = 86.
    EXPECT_EQ(record->computeCapability, 86);
    EXPECT_EQ(record->rowAlignment, (std::array<std::uint64_t, 3>{512, 512, 512}));
    EXPECT_EQ(record->describe(DeviceRecord::kName), "Big GPU");
    const std::string shortText = record->describe(DeviceRecord::kShortDescription);
    const std::string longText = record->describe(DeviceRecord::kLongDescription);
    for (const std::string& text : {shortText, longText}) {
        // The memory size is shown in MiB: 8 << 30 bytes are 8192 MiB.
        EXPECT_NE(text.find("8192"), std::string::npos) << text;
        EXPECT_NE(text.find("12.40"), std::string::npos) << text;
        EXPECT_NE(text.find("13.10"), std::string::npos) << text;
    }
    EXPECT_NE(longText.find("Oc0"), std::string::npos) << longText;
    // A selector that the record does not know gives a text of one character, not an empty one.
    EXPECT_EQ(record->describe(7).size(), 1u);
    EXPECT_EQ(findCudaRecord(registry, {1, kFrameworkCuda, 1}), nullptr);
}

TEST_F(CudaDeviceTest, RecordsAndOpenedDevicesRoundTripThroughABlob) {
    DeviceRegistry registry;
    addCudaDevices(registry, CudaDriverInfo::of(12040, 13010));
    auto device = openDevice();
    // The device was opened from another registry, so it needs the key of a record in this one.
    // After loading, the key is what leads it back to its record.
    device->key = registry.order()[0]->key;
    BlobWriter writer;
    // Records go first and must be read first, because loading a device looks up its key in the
    // registry just read.
    registry.write(writer);
    device->save(writer);

    DeviceRegistry back;
    BlobReader reader = readerOf(writer);
    back.read(reader);
    std::shared_ptr<GpuDevice> loaded;
    ASSERT_TRUE(GpuDevice::load(back, reader, loaded));
    // Reading must use up exactly what was written; leftover bytes would mean that the two sides
    // disagree on the fields.
    EXPECT_EQ(reader.remaining(), 0u);
    const auto& original = dynamic_cast<const CudaDeviceRecord&>(*registry.order()[0]);
    const auto& read = dynamic_cast<const CudaDeviceRecord&>(*back.order().at(0));
    EXPECT_EQ(read.driverVersion, original.driverVersion);
    EXPECT_EQ(read.driverVersionText, original.driverVersionText);
    EXPECT_EQ(read.runtimeVersionText, original.runtimeVersionText);
    EXPECT_EQ(read.ordinal, original.ordinal);
    EXPECT_EQ(read.name, original.name);
    EXPECT_EQ(read.computeCapability, original.computeCapability);
    const auto& cuda = dynamic_cast<const CudaDevice&>(*loaded);
    // The loaded device carries the same handles as the opened one. Only one of the two is closed
    // below, so no handle is destroyed twice.
    EXPECT_EQ(cuda.computeContext, device->computeContext);
    EXPECT_EQ(cuda.pinnedContext, device->pinnedContext);
    EXPECT_EQ(cuda.stream, device->stream);
    EXPECT_EQ(cuda.info(), back.order()[0].get());
    EXPECT_TRUE(cuda.status.ok());
    device->close();
}

TEST_F(CudaDeviceTest, AShortBlobIsNotAGoodRecordAndAnUnknownKeyMarksTheDevice) {
    // The first item has the wrong size; every later one, the last included, reads well.
    BlobWriter writer;
    // The record's driver version is 32 bits wide, so this 64-bit item does not fit it.
    writer.writeRaw(std::int64_t(12040));
    writer.writeString("12.40");
    writer.writeRaw(std::int32_t(13000));
    writer.writeString("13.0");
    writer.writeRaw(std::int32_t(0));
    writer.writeRaw(std::uint8_t(0));
    writer.writeString("Dev");
    writer.writeRaw(std::int32_t(75));
    BlobReader reader = readerOf(writer);
    CudaDeviceRecord read;
    // The call has to remember the early failure although the items after it read well. The
    // mismatched field stays 0, and the later fields are still filled.
    EXPECT_FALSE(read.readDetails(reader));
    EXPECT_EQ(read.driverVersion, 0);
    EXPECT_EQ(read.name, "Dev");
    EXPECT_EQ(read.computeCapability, 75);

    CudaDevice device(PackedStatus{});
    // No record has this key, as the registry passed to the load is empty. The load itself still
    // succeeds, and the missing record shows only in the device's status.
    device.key = {5, kFrameworkCuda, 1};
    BlobWriter stored;
    device.save(stored);
    DeviceRegistry empty;
    BlobReader storedReader = readerOf(stored);
    std::shared_ptr<GpuDevice> loaded;
    ASSERT_TRUE(GpuDevice::load(empty, storedReader, loaded));
    EXPECT_EQ(loaded->status, (PackedStatus{device_status::kFieldsUnreadable, 0}));
}

TEST_F(CudaDeviceTest, OpenMakesTwoContextsAndAStreamAndCloseDestroysThem) {
    auto device = openDevice();
    const auto creates = callsOf("cuCtxCreate_v2");
    // The first context is the compute context and the second the pinned one. The stream is
    // created between them, while the compute context is current.
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0].arguments[1], CU_CTX_MAP_HOST);
    EXPECT_EQ(creates[1].arguments[1], CU_CTX_MAP_HOST);
    EXPECT_EQ(callsOf("cuStreamCreate").at(0).arguments[1], 0u);
    EXPECT_EQ(callNames({"cudaSetDevice", "cuCtxCreate_v2", "cuStreamCreate"}),
              (std::vector<std::string>{"cudaSetDevice", "cuCtxCreate_v2", "cuStreamCreate",
                                        "cuCtxCreate_v2"}));
    // Both contexts are left current, the pinned one on top.
    EXPECT_EQ(cudaStandinCurrentContext(), bits(device->pinnedContext));
    EXPECT_EQ(cudaStandinContextDepth(), 2u);
    // The stream belongs to the compute context.
    EXPECT_EQ(callsOf("cuStreamCreate")[0].context, bits(device->computeContext));

    // The handles are noted before the close, so the later checks do not depend on what it leaves
    // in the device.
    const auto stream = bits(device->stream);
    const auto compute = bits(device->computeContext);
    const auto pinned = bits(device->pinnedContext);
    device->close();
    EXPECT_EQ(callsOf("cuStreamDestroy_v2").at(0).arguments[0], stream);
    const auto destroys = callsOf("cuCtxDestroy_v2");
    ASSERT_EQ(destroys.size(), 2u);
    EXPECT_EQ(destroys[0].arguments[0], compute);
    EXPECT_EQ(destroys[1].arguments[0], pinned);
    // Nothing may be left over: every context and stream made by open is gone.
    EXPECT_EQ(live().contexts, 0u);
    EXPECT_EQ(live().streams, 0u);
}

TEST_F(CudaDeviceTest, AFailureAtAnyStepOfOpenIsStatusNotOpenableUnreported) {
    // Each entry is a call and which use of it fails. A failing second context creation comes
    // last, when the compute context and the stream already exist.
    for (const auto& [entry, onCall] : {std::pair{"cudaSetDevice", 1},
                                        {"cuCtxCreate_v2", 1},
                                        {"cuStreamCreate", 1},
                                        {"cuCtxCreate_v2", 2}}) {
        SCOPED_TRACE(std::string(entry) + " " + std::to_string(onCall));
        cudaStandinReset();
        cudaStandinAddDevice("Dev", 1 << 30, 256, 7, 5);
        DeviceRegistry registry;
        addCudaDevices(registry, CudaDriverInfo::of(13000, 13000));
        // Set only after discovery, so the failure count starts with the calls of open.
        cudaStandinFail(entry, 2, onCall, nullptr, 0);
        CudaDevice device(PackedStatus{device_status::kNotOpened, 0});
        EXPECT_EQ(device.open(registry.order().at(0)),
                  (PackedStatus{device_status::kNotOpenable, 0}));
        EXPECT_TRUE(currentErrorContext().isClear());
        // Closing after a failed open must release whatever the finished steps had made.
        device.close();
        EXPECT_EQ(live().contexts, 0u);
    }
}

TEST_F(CudaDeviceTest, DeviceMemoryFailureIsReportedOnce) {
    auto device = openDevice();
    const FreshTrace trace;
    // The two names differ: the unqualified constant serves as a byte count, while the one
    // qualified with me is the kind of memory. Twice that count has to fail.
    EXPECT_EQ(device->allocate(kDeviceMemory * 2, 0, me::kDeviceMemory), nullptr);
    EXPECT_EQ(pendingErrorCode(), std::uint32_t(cudaErrorMemoryAllocation));
    EXPECT_EQ(currentErrorContext().top().module, module::kCudaRuntime);
    // The exact source line is part of the expected error, so moving the reporting call in the
    // device code breaks this check.
    EXPECT_EQ(currentErrorContext().top().line, 134u);
    currentErrorContext().clear();

    auto block = device->allocate(1024, 0, me::kDeviceMemory);
    ASSERT_TRUE(block);
    // Here and in the tests below the kind is filled in on the block before it is released.
    block->kind = me::kDeviceMemory;
    EXPECT_EQ(live().deviceAllocations, 1u);
    EXPECT_TRUE(block->release(*block));
    EXPECT_EQ(live().deviceAllocations, 0u);
    device->close();
}

TEST_F(CudaDeviceTest, PinnedMemoryGoesToTheCompanionsPinnedContext) {
    auto companion = openDevice();
    // This device has no contexts of its own and borrows the pinned one of its companion.
    CudaDevice hosted(companion);
    auto block = hosted.allocate(4096, 0, kHostVisibleMemory);
    ASSERT_TRUE(block);
    const auto alloc = callsOf("cudaHostAlloc");
    ASSERT_EQ(alloc.size(), 1u);
    EXPECT_EQ(alloc[0].arguments[2], cudaHostAllocPortable | cudaHostAllocMapped);
    EXPECT_EQ(alloc[0].context, bits(companion->pinnedContext));
    EXPECT_EQ(static_cast<CudaBufferHandle&>(*block).context, companion->pinnedContext);
    block->kind = kHostVisibleMemory;
    EXPECT_TRUE(block->release(*block));
    EXPECT_EQ(callsOf("cudaFreeHost").at(0).context, bits(companion->pinnedContext));
    EXPECT_EQ(live().pinnedAllocations, 0u);
    // Each guard popped what it pushed.
    EXPECT_EQ(cudaStandinContextDepth(), 2u);
    companion->close();
}

TEST_F(CudaDeviceTest, PinnedMemoryWithoutCompanionPushesNothing) {
    CudaDevice device(PackedStatus{});
    const FreshTrace trace;
    auto block = device.allocate(256, 0, kHostVisibleMemory);
    ASSERT_TRUE(block);
    EXPECT_TRUE(callsOf("cuCtxPushCurrent_v2").empty());
    // The handle remembers that no context was involved, so the release does not push one either.
    EXPECT_EQ(static_cast<CudaBufferHandle&>(*block).context, nullptr);
    // The scope is traced even without a context to push, with a dash in its text.
    const auto pops = scopeTexts(trace, "CuCO");
    ASSERT_EQ(pops.size(), 1u);
    EXPECT_NE(pops[0].find("Co"), std::string::npos);
    EXPECT_NE(pops[0].find('-'), std::string::npos) << pops[0];
    block->kind = kHostVisibleMemory;
    EXPECT_TRUE(block->release(*block));
    EXPECT_TRUE(callsOf("cuCtxPushCurrent_v2").empty());
}

TEST_F(CudaDeviceTest, CopiesClampToTheSmallerBlockAndSkipEmptyOnes) {
    auto device = openDevice();
    auto a = device->allocate(256, 0, me::kDeviceMemory);
    auto b = device->allocate(128, 0, me::kDeviceMemory);
    ASSERT_TRUE(a && b);
    const MemoryRef big(a->handle, me::kDeviceMemory, a->address, 256, 0);
    const MemoryRef small(b->handle, me::kDeviceMemory, b->address, 128, 0);
    {
        const FreshTrace trace;
        // Asked for 1000 bytes with blocks of 256 and 128, the copy moves 128. The first block is
        // the target.
        device->copy(big, small, 1000, false);
        // The last argument picks the asynchronous call, which also gets the device's stream.
        device->copy(small, big, 64, true);
        const auto copies = callsOf("cudaMemcpy");
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].arguments[0], bits(a->address));
        EXPECT_EQ(copies[0].arguments[2], 128u);
        EXPECT_EQ(copies[0].arguments[3], std::uint64_t(cudaMemcpyDefault));
        const auto async = callsOf("cudaMemcpyAsync");
        ASSERT_EQ(async.size(), 1u);
        EXPECT_EQ(async[0].arguments[2], 64u);
        EXPECT_EQ(async[0].arguments[4], bits(device->stream));
    }
    {
        const FreshTrace trace;
        const std::size_t calls = cudaStandinCallCount();
        device->copy(big, small, 0, false);
        device->copy(big, MemoryRef(), 64, false);
        // A length of 0 and an empty reference both lead to no CUDA call, but each copy still
        // leaves its scope in the trace.
        EXPECT_EQ(cudaStandinCallCount(), calls);
        const auto scopes = scopeTexts(trace, "GCCD");
        ASSERT_EQ(scopes.size(), 2u);
        EXPECT_NE(scopes[0].find("Sz"), std::string::npos) << scopes[0];
    }
    {
        const FreshTrace trace;
        // Keeps the error reported below inside this block, so that the releases after it start
        // without one.
        ErrorScope pending(PendingError::kDrop);
        TraceScope scope("Test");
        currentErrorContext().report(ErrorCode{1}, kNoDetail, module::kRuntime, SourceLine::here(),
                                     scope);
        const std::size_t calls = cudaStandinCallCount();
        device->copy(big, small, 64, false);
        // With an error pending, the copy returns before it calls CUDA and even before it opens
        // its scope.
        EXPECT_EQ(cudaStandinCallCount(), calls);
        EXPECT_TRUE(scopeTexts(trace, "GCCD").empty());
    }
    a->kind = b->kind = me::kDeviceMemory;
    EXPECT_TRUE(a->release(*a) && b->release(*b));
    device->close();
}

TEST_F(CudaDeviceTest, AFailedPopIsTracedButNotTheCallersError) {
    const CUcontext context = makeContext();
    const FreshTrace trace;
    {
        CudaContextGuard guard;
        guard.push(context);
        EXPECT_TRUE(guard.pushed());
        guard.push(context); // a guard pushes once
        // Set inside the block, so that it hits the pop done by the guard's destructor.
        cudaStandinFail("cuCtxPopCurrent_v2", 201, 1, nullptr, 0);
    }
    EXPECT_EQ(callsOf("cuCtxPushCurrent_v2").size(), 1u);
    EXPECT_TRUE(currentErrorContext().isClear());
    bool reported = false;
    for (const auto& step : trace.steps())
        if (step.tag == "Errr") {
            // The text must hold the code 201. The failed pop is thus visible in the trace
            // although the caller's error context stays clear.
            const std::string text = textOf(*step.event);
            reported =
                text.find("201") != std::string::npos && text.find("19") != std::string::npos;
        }
    EXPECT_TRUE(reported);

    cudaStandinFail("cuCtxPushCurrent_v2", 201, 1, nullptr, 0);
    {
        CudaContextGuard guard;
        guard.push(context);
        // After a failed push the guard owes no pop. The one pop counted below is still the failed
        // one from the first guard.
        EXPECT_FALSE(guard.pushed());
        EXPECT_EQ(pendingErrorCode(), 201u);
        EXPECT_EQ(currentErrorContext().top().line, 34u);
    }
    EXPECT_TRUE(callsOf("cuCtxPopCurrent_v2").size() == 1u);
    (void)drv().cuCtxDestroy(context);
}

TEST_F(CudaDeviceTest, SynchronizeAndFinishAskTheRuntime) {
    CudaDevice device(PackedStatus{});
    EXPECT_TRUE(device.synchronize(true));
    cudaStandinFail("cudaDeviceSynchronize", 4, 1, nullptr, 0);
    EXPECT_FALSE(device.synchronize(false));
    EXPECT_EQ(currentErrorContext().top().line, 122u);
    // The runtime's last error, once.
    EXPECT_EQ(device.finish(), 4);
    // Reading the last error also clears it: the failed synchronize left 4, the first call returns
    // it and the second finds 0.
    EXPECT_EQ(device.finish(), 0);
}

TEST_F(CudaDeviceTest, PinnedViewsUseTheirDevicePointer) {
    // Makes the device address of pinned memory differ from its host address, so returning the
    // host pointer unchanged would be noticed.
    cudaStandinSetPinnedAlias(1);
    CudaDevice device(PackedStatus{});
    auto block = device.allocate(64, 0, kHostVisibleMemory);
    ASSERT_TRUE(block);
    const MemoryRef pinned(block->handle, kHostVisibleMemory, block->address, 64, 0);
    void* alias = deviceAddressOf(pinned);
    EXPECT_NE(alias, block->address);
    EXPECT_NE(alias, nullptr);
    // Without a handle, or with a kind other than the known ones, there is no device address to
    // give.
    EXPECT_EQ(deviceAddressOf(MemoryRef(nullptr, kHostVisibleMemory, block->address, 64, 0)),
              nullptr);
    EXPECT_EQ(deviceAddressOf(MemoryRef(block->handle, 3, block->address, 64, 0)), nullptr);
    block->kind = kHostVisibleMemory;
    EXPECT_TRUE(block->release(*block));
}

TEST_F(CudaDeviceTest, AHostDeviceUsesTheHostsHandlesAndTheFirstDeviceAsCompanion) {
    DeviceCache cache;
    addCudaDevices(cache.cudaRecords);
    auto first = openDevice();
    cache.cudaDevices.push_back(first);
    const CUcontext hostContext = makeContext();
    // Builds the host's record by hand. It starts as zeros, and just the framework, context and
    // stream are filled in.
    unsigned char record[abi::gpu_device::kSize] = {};
    abi::store<std::int32_t>(record, abi::gpu_device::kFramework, abi::gpu_device::kHostCuda);
    abi::store<CUcontext>(record, abi::gpu_device::kCudaContext, hostContext);
    abi::store<CUstream>(record, abi::gpu_device::kCudaStream, first->stream);
    auto hosted = std::dynamic_pointer_cast<CudaDevice>(cache.deviceForHost(record, 3));
    ASSERT_TRUE(hosted);
    EXPECT_EQ(hosted->companion, first);
    EXPECT_EQ(hosted->computeContext, hostContext);
    // The host supplies only a compute context, so pinned memory has to go through the companion.
    EXPECT_EQ(hosted->pinnedContext, nullptr);
    // The last part of the key is 0 here, while the discovered records have 1. The first part is
    // the index passed to deviceForHost.
    EXPECT_EQ(hosted->key, (DeviceKey{3, kFrameworkCuda, 0}));
    EXPECT_TRUE(hosted->usable());
    // The registry holds no record under this exact key, yet the lookup still finds the discovered
    // GPU for the host's device.
    EXPECT_EQ(findCudaRecord(cache.cudaRecords, hosted->key)->name, "Stand-in GPU");
    EXPECT_TRUE(isCudaAvailable());
    (void)drv().cuCtxDestroy(hostContext);
    first->close();
}

TEST_F(CudaDeviceTest, TheHostIsAskedForCudaMemoryInTheDevicesContext) {
    const CUcontext hostContext = makeContext();
    standin::Host host;
    host.gpuDevices.resize(1);
    host.gpuDevices[0].framework = abi::gpu_device::kHostCuda;
    host.gpuDevices[0].cudaContext = hostContext;
    CUcontext current = nullptr;
    // Notes which context is current at the moment the host is asked, then returns the value
    // unchanged so that the answer can be recognized.
    host.gpuDevices[0].memoryAnswer = [&](std::uint64_t value) {
        current = reinterpret_cast<CUcontext>(cudaStandinCurrentContext());
        return value;
    };
    MemoryProvider* previous = currentMemoryProvider();
    HostMemoryProvider provider;
    // Puts back the provider that was current before, in case creating the new one replaced it.
    setCurrentMemoryProvider(previous);
    CallContext callback(CallContext::kCallback, host.effectReference().data());
    const ThreadTraceBufferGuard serving = ThreadTraceRegistry::registerThread(&callback);
    (void)drv().cuCtxPopCurrent(&current); // the host's context is not current before
    // The pop above wrote the host's context into this variable. Without the reset, the check
    // below could pass even if the host were never asked.
    current = nullptr;
    std::uint64_t out = 0;
    EXPECT_TRUE(provider.query(77, out));
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(current, hostContext);
    // The context was current only during the question and has been popped again.
    EXPECT_EQ(cudaStandinContextDepth(), 0u);
    (void)drv().cuCtxDestroy(hostContext);
}

} // namespace
} // namespace me::cuda::test
