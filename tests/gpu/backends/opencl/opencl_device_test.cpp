/*
 * Exercises the OpenCL device on PoCL: buffers are allocated, filled with a byte pattern, copied,
 * read back and released, and failures are read from the current error context. Tests get their
 * buffers as a Block, whose handle must be checked before its view is used, and hand the memory
 * back explicitly at the end. A pending error blocks further allocation, so a test that provokes
 * one clears it before it goes on. Two tests leave the fixture's own device aside: one opens a
 * record that is too old, the other binds a context and queue that the test made.
 */
#include "error_capture.h"
#include "gpu/backends/devices/blob.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "host/host_abi.h"
#include "pocl_fixture.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <gtest/gtest.h>
#include <numeric>

namespace me {
namespace {

struct Block {
    std::unique_ptr<GpuBufferHandle> handle;
    MemoryRef view;
};

// When the device refuses the allocation, the handle is null and the view stays default-built, so
// callers assert the handle first.
Block allocate(OpenClDevice& device, std::uint64_t size, std::int32_t kind,
               std::uint32_t flags = 0) {
    Block block;
    block.handle = device.allocate(size, flags, kind);
    if (block.handle)
        block.view = MemoryRef(block.handle->handle, kind, size, device);
    return block;
}

// Byte i is (i + 7) mod 256. Starting at 7 keeps the first bytes apart from the zero-filled output
// buffers, so a copy that never ran cannot compare equal.
std::vector<unsigned char> pattern(std::size_t n) {
    std::vector<unsigned char> bytes(n);
    std::iota(bytes.begin(), bytes.end(), 7);
    return bytes;
}

TEST(OpenClDevice, AccessFlagsMapToOpenClFlags) {
    struct Case {
        std::uint32_t flags;
        std::int32_t kind;
        cl_mem_flags expected;
    };
    // The low bits give the kernel's access and the 0x70 bits the host's: 0x0C is read only, 0x08
    // write only, and 0x60 lets the host only write. Kind 1 adds CL_MEM_ALLOC_HOST_PTR, while
    // kinds 0 and 2 add nothing. The last row shows that the bits of 0x103 change nothing.
    const Case cases[] = {
        {0x00, 2, CL_MEM_READ_WRITE},
        {0x0C, 1, CL_MEM_READ_ONLY | CL_MEM_ALLOC_HOST_PTR},
        {0x08, 2, CL_MEM_WRITE_ONLY},
        {0x70, 2, CL_MEM_READ_WRITE | CL_MEM_HOST_READ_ONLY},
        {0x60, 2, CL_MEM_READ_WRITE | CL_MEM_HOST_WRITE_ONLY},
        {0x44, 0, CL_MEM_READ_ONLY | CL_MEM_HOST_NO_ACCESS},
        {0x103, 2, CL_MEM_READ_WRITE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openClMemoryFlags(c.flags, c.kind), c.expected) << std::hex << c.flags;

    ME_REQUIRE_POCL(device);
    // This repeats the table's second row on a real buffer: the flags are asked back from the
    // cl_mem, which shows that allocate passes on what openClMemoryFlags computes.
    Block block = allocate(*device, 64, kHostVisibleMemory, 0x0C);
    ASSERT_TRUE(block.handle);
    cl_mem_flags flags = 0;
    ASSERT_EQ(test::memObjectInfo(static_cast<cl_mem>(block.handle->handle), CL_MEM_FLAGS,
                                  sizeof flags, &flags),
              CL_SUCCESS);
    EXPECT_EQ(flags, CL_MEM_READ_ONLY | CL_MEM_ALLOC_HOST_PTR);
    EXPECT_TRUE(releaseOpenClMemory(*block.handle));
}

TEST(OpenClDevice, DeviceAndHostVisibleBuffersRoundTripByteForByte) {
    ME_REQUIRE_POCL(device);
    for (const std::int32_t kind : {kHostVisibleMemory, kDeviceMemory}) {
        Block first = allocate(*device, 4096, kind), second = allocate(*device, 4096, kind);
        ASSERT_TRUE(first.handle && second.handle);
        std::vector<unsigned char> in = pattern(4096), out(4096, 0);
        // The 1000 bytes go in at offset 100 and, after the whole-buffer copy, are read from
        // offset 100 of the second buffer. An offset lost on one side only would shift the pattern
        // by 100 and fail the comparison.
        device->copy(first.view.subView(100), MemoryRef::host(in.data(), in.size()), 1000, false);
        device->copy(second.view, first.view, 4096, false); // buffer to buffer, enqueued
        device->copy(MemoryRef::host(out.data(), out.size()), second.view.subView(100), 1000,
                     false);
        EXPECT_TRUE(std::equal(in.begin(), in.begin() + 1000, out.begin())) << kind;
        EXPECT_EQ(test::pendingErrorCode(), 0u);
        // Host-visible buffers are mapped and unmapped again.
        EXPECT_EQ(device->finish(), CL_SUCCESS);
        // Starts at 1 so that a query that writes nothing cannot pass for a count of zero.
        cl_uint maps = 1;
        test::memObjectInfo(static_cast<cl_mem>(first.handle->handle), CL_MEM_MAP_COUNT,
                            sizeof maps, &maps);
        EXPECT_EQ(maps, 0u);
        releaseOpenClMemory(*first.handle);
        releaseOpenClMemory(*second.handle);
    }
}

TEST(OpenClDevice, CopiesAreClampedAndHostCopiesAreLeftToTheCaller) {
    ME_REQUIRE_POCL(device);
    Block source = allocate(*device, 600, kDeviceMemory);
    ASSERT_TRUE(source.handle);
    std::vector<unsigned char> in = pattern(600), out(800, 0);
    device->copy(source.view, MemoryRef::host(in.data(), in.size()), 600, false);
    // The request of 1000 exceeds both the 800 host bytes and the 600 in the buffer. Only 600
    // arrive, and out[600] keeps its zero.
    device->copy(MemoryRef::host(out.data(), out.size()), source.view, 1000, false);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
    EXPECT_EQ(out[600], 0);

    std::vector<unsigned char> a = pattern(16), b(16, 0);
    // With host memory on both sides the device copies nothing and reports nothing: b stays zero,
    // and the caller has to do such a copy itself.
    device->copy(MemoryRef::host(b.data(), 16), MemoryRef::host(a.data(), 16), 16, false);
    EXPECT_EQ(b, std::vector<unsigned char>(16, 0));
    EXPECT_EQ(test::pendingErrorCode(), 0u);
    releaseOpenClMemory(*source.handle);
}

TEST(OpenClDevice, AViewOfAnUnknownKindIsReportedAndNotCopied) {
    ME_REQUIRE_POCL(device);
    Block block = allocate(*device, 64, kDeviceMemory);
    ASSERT_TRUE(block.handle);
    unsigned char host[64] = {};
    const MemoryRef odd(host, 3, host, 64, 0);
    device->copy(block.view, odd, 64, false);
    const ErrorRecord& error = currentErrorContext().top();
    EXPECT_EQ(std::int32_t(error.code), CL_INVALID_MEM_OBJECT);
    EXPECT_EQ(error.module, module::kOpenCl);
    // The line is compared as a literal, here and in the tests below, so a change to the line that
    // the device code reports has to be made here too.
    EXPECT_EQ(error.line, 170u);
    test::clearPendingError();
    releaseOpenClMemory(*block.handle);
}

TEST(OpenClDevice, AFailedAllocationReportsItsCodeAndLine) {
    ME_REQUIRE_POCL(device);
    // A size of zero is passed through to OpenCL's own error code, and the caller gets a null
    // handle, so there is nothing to release.
    EXPECT_EQ(device->allocate(0, 0, kDeviceMemory), nullptr);
    const ErrorRecord& error = currentErrorContext().top();
    EXPECT_EQ(std::int32_t(error.code), CL_INVALID_BUFFER_SIZE);
    EXPECT_EQ(error.detail, kNoDetail);
    EXPECT_EQ(error.module, module::kOpenCl);
    EXPECT_EQ(error.line, 138u);
    EXPECT_EQ(error.tag, traceTag("GOAM"));
    // While the error is pending nothing more is tried.
    EXPECT_EQ(device->allocate(64, 0, kDeviceMemory), nullptr);
    test::clearPendingError();
}

TEST(OpenClDevice, UnmapRunsEvenWithAnErrorPendingAndReportsItsOwnFailure) {
    ME_REQUIRE_POCL(device);
    Block block = allocate(*device, 64, kHostVisibleMemory);
    ASSERT_TRUE(block.handle);
    MappedBuffer map;
    OpenClDevice::mapBuffer(map, device->queue(), block.view, 64, CL_MAP_WRITE);
    ASSERT_TRUE(map.mapped);
    {
        TraceScope scope("Test");
        // This unrelated error is put in place while the buffer is mapped. If unmap gave way to
        // pending errors as allocate does, the buffer would stay mapped and the count below would
        // not reach zero.
        currentErrorContext().report(ErrorCode{1}, kNoDetail, module::kRuntime, SourceLine{1},
                                     scope);
    }
    map.unmap();
    device->finish();
    cl_uint maps = 1;
    test::memObjectInfo(static_cast<cl_mem>(block.handle->handle), CL_MEM_MAP_COUNT, sizeof maps,
                        &maps);
    EXPECT_EQ(maps, 0u);
    // Cleared so that the error read after the next unmap can only be the one which that unmap
    // reported.
    test::clearPendingError();

    // A mapping marked as live but without a memory object or pointer: unmap goes ahead and its
    // OpenCL call fails.
    MappedBuffer bogus{device->queue(), nullptr, nullptr, true};
    bogus.unmap();
    EXPECT_EQ(currentErrorContext().top().line, 25u);
    EXPECT_EQ(currentErrorContext().top().module, module::kOpenCl);
    test::clearPendingError();
    releaseOpenClMemory(*block.handle);
}

TEST(OpenClDevice, ADeviceBelowTheMinimumVersionIsNotOpened) {
    auto record = makeOpenClRecord({0, kFrameworkOpenCl, 1});
    // A version of 1.1 is enough to refuse the record, before its made-up device handle is given
    // to OpenCL.
    record->info.openClVersion = 1.1f;
    record->info.device = reinterpret_cast<cl_device_id>(0x10); // never reached
    OpenClDevice device;
    EXPECT_EQ(device.open(record), (PackedStatus{device_status::kNotOpenable, 0}));
    EXPECT_EQ(device.context(), nullptr);
    EXPECT_EQ(device.queue(), nullptr);
    // Refusal leaves no context and no queue, but the device still holds its record.
    EXPECT_EQ(device.info(), record.get());
}

TEST(OpenClDevice, AStoredListGivesADeviceThatCopies) {
    ME_REQUIRE_POCL(device);
    BlobWriter writer;
    // The list goes through bytes into an empty cache, so whatever the new device has must come
    // from the blob or from state the process shares.
    test::poclCache().writeEntries(writer);
    DeviceCache fresh;
    BlobReader reader;
    reader.load(writer.bytes());
    fresh.read(reader);
    ASSERT_EQ(fresh.openClDevices.size(), 1u);
    auto copy = std::dynamic_pointer_cast<OpenClDevice>(fresh.openClDevices[0]);
    ASSERT_TRUE(copy && copy->usable());
    // The restored device works on the queue the fixture's device already has, yet its record
    // belongs to the new list, as the next line checks.
    EXPECT_EQ(copy->queue(), device->queue());
    EXPECT_EQ(copy->info(), fresh.openClRecords.order()[0].get());

    Block block = allocate(*copy, 256, kDeviceMemory);
    ASSERT_TRUE(block.handle);
    std::vector<unsigned char> in = pattern(256), out(256, 0);
    copy->copy(block.view, MemoryRef::host(in.data(), 256), 256, false);
    copy->copy(MemoryRef::host(out.data(), 256), block.view, 256, false);
    EXPECT_EQ(in, out);
    releaseOpenClMemory(*block.handle);
}

TEST(OpenClDevice, AHostDeviceIsBoundOnceAndCopiesOnTheHostsQueue) {
    ME_REQUIRE_POCL(own);
    OpenClApi& cl = openClApi();
    // Only the device id is borrowed from the fixture. The context and queue are the test's own,
    // so finding them in the bound device later proves that it took them from the record.
    cl_device_id id = own->record()->info.device;
    cl_int error = CL_SUCCESS;
    cl_context context = cl.clCreateContext(nullptr, 1, &id, nullptr, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    cl_command_queue queue = cl.clCreateCommandQueue(context, id, 0, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    // Zero-filled first, so the fields that are not stored below read as zero.
    unsigned char record[abi::gpu_device::kSize] = {};
    abi::store<std::int32_t>(record, abi::gpu_device::kFramework, 1);
    abi::store(record, abi::gpu_device::kOpenClDevice, id);
    abi::store(record, abi::gpu_device::kOpenClQueue, queue);
    abi::store(record, abi::gpu_device::kOpenClContext, context);

    DeviceCache cache;
    const auto first = cache.deviceForHost(record, 3);
    // Asking again with the same record and number must find the first binding: the cache still
    // holds one record, and both results point at the same info.
    const auto second = cache.deviceForHost(record, 3);
    EXPECT_EQ(first->key.toText(), "Ho3");
    EXPECT_EQ(first->status.code, 0);
    EXPECT_EQ(cache.openClRecords.size(), 1u);
    EXPECT_EQ(second->info(), first->info());
    auto host = std::dynamic_pointer_cast<OpenClDevice>(second);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->queue(), queue);
    EXPECT_EQ(host->context(), context);

    Block block = allocate(*host, 128, kDeviceMemory);
    ASSERT_TRUE(block.handle);
    std::vector<unsigned char> in = pattern(128), out(128, 0);
    host->copy(block.view, MemoryRef::host(in.data(), 128), 128, false);
    host->copy(MemoryRef::host(out.data(), 128), block.view, 128, false);
    EXPECT_EQ(in, out);
    releaseOpenClMemory(*block.handle);
    // The test made the queue and context and gives up its own references, after the buffer that
    // was allocated in them.
    cl.clReleaseCommandQueue(queue);
    cl.clReleaseContext(context);
}

} // namespace
} // namespace me
