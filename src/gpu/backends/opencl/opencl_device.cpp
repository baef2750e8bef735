/*
 * Runs an OpenCL context and queue for memory allocation and copies. The handles come from open(),
 * which creates them, or from attachHostDevice() and readFields(), which take over existing values
 * without retaining them. Allocation and copies go through checkedCl(), so an error that is
 * already pending stops further work, while unmapping runs regardless. Copies between host and
 * buffer are finished on return; copies between buffers are only queued.
 */
#include "gpu/backends/opencl/opencl_device.h"

#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/device_registry.h"
#include "gpu/backends/opencl/opencl_checked.h"
#include "host/host_abi.h"
#include "messages/gpu_devices.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"
#include "runtime/trace/trace_scope.h"

#include <cstring>

namespace me {
namespace {

// OpenCL's code for a memory object that is not one.
constexpr ErrorCode kInvalidMemObject = errorCodeFrom(CL_INVALID_MEM_OBJECT);

void logCreation(StoredMessage message, cl_int error) {
    if (isLogEnabled(kTraceLogChannel))
        logText(kTraceLogChannel, LocalizedText(message).argChar('s', error == 0 ? 'y' : 'n'));
}

// The handle names the whole block, not the view's part of it, so each call that uses it must also
// pass the view's offset.
cl_mem bufferOf(const MemoryRef& view) {
    return static_cast<cl_mem>(view.blockHandle());
}

} // namespace

// The two else-if chains pick at most one flag from each group, because OpenCL rejects a buffer
// with contradictory access flags. Lower bits win: 0x0C gives CL_MEM_READ_ONLY, and 0x14 gives
// CL_MEM_READ_ONLY with CL_MEM_HOST_READ_ONLY. With no bit set, the kernel may read and write and
// host access is not restricted.
cl_mem_flags openClMemoryFlags(std::uint32_t flags, std::int32_t kind) {
    cl_mem_flags memoryFlags = CL_MEM_READ_WRITE;
    if (flags & 0x04)
        memoryFlags = CL_MEM_READ_ONLY;
    else if (flags & 0x08)
        memoryFlags = CL_MEM_WRITE_ONLY;
    if (flags & 0x10)
        memoryFlags |= CL_MEM_HOST_READ_ONLY;
    else if (flags & 0x20)
        memoryFlags |= CL_MEM_HOST_WRITE_ONLY;
    else if (flags & 0x40)
        memoryFlags |= CL_MEM_HOST_NO_ACCESS;
    // Asks OpenCL for memory that the host can reach, since copy() maps buffers of this kind
    // instead of using read and write calls.
    if (kind == kHostVisibleMemory)
        memoryFlags |= CL_MEM_ALLOC_HOST_PTR;
    return memoryFlags;
}

PackedStatus OpenClDevice::open(const std::shared_ptr<DeviceRecord>& record) {
    // The cast gives null both for a null record and for a record of another back-end.
    auto own = std::dynamic_pointer_cast<OpenClDeviceRecord>(record);
    if (!own)
        return {device_status::kNotOpenable, 0};
    // Set before the checks, so info() describes the device even when opening it fails.
    record_ = own;
    if (isLogEnabled(kTraceLogChannel))
        logText(kTraceLogChannel, LocalizedText(msg::kOpenClOpening));
    // Starts as a failure and is cleared only once both context and queue exist, so each early way
    // out reports kNotOpenable.
    PackedStatus result{device_status::kNotOpenable, 0};
    // The version is a float. 1.2 as a float widens to about 1.20000005, just above the double
    // 1.2, so a device that reports exactly 1.2 passes.
    if (double(own->info.openClVersion) >= kMinimumOpenClVersion) {
        OpenClApi& cl = openClApi();
        const cl_context_properties properties[] = {
            CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(own->info.platform), 0};
        cl_device_id device = own->info.device;
        cl_int error = CL_SUCCESS;
        context_ = cl.clCreateContext(properties, 1, &device, nullptr, nullptr, &error);
        logCreation(msg::kOpenClContextMade, error);
        if (error == CL_SUCCESS) {
            queue_ = cl.clCreateCommandQueue(context_, device, 0, &error);
            logCreation(msg::kOpenClQueueMade, error);
            // Without a queue the new context is of no use, so its only reference is given back
            // here.
            if (error != CL_SUCCESS)
                cl.clReleaseContext(context_);
            else
                result.clear();
        }
    }
    // After a failed queue, context_ still holds the released handle. Clearing it keeps a later
    // close() from releasing it twice.
    if (result.failed()) {
        context_ = nullptr;
        queue_ = nullptr;
    }
    return result;
}

// For handles made by open(): attached handles were never retained, so releasing them would take
// the host's own references. The exchange leaves null behind, which makes a second call do
// nothing.
void OpenClDevice::close() {
    OpenClApi& cl = openClApi();
    if (queue_)
        cl.clReleaseCommandQueue(std::exchange(queue_, nullptr));
    if (context_)
        cl.clReleaseContext(std::exchange(context_, nullptr));
}

std::int32_t OpenClDevice::finish() {
    // Blocks until the queued commands are done and returns OpenCL's raw code; nothing is reported
    // to the error context.
    return openClApi().clFinish(queue_);
}

std::unique_ptr<GpuBufferHandle> OpenClDevice::allocate(std::uint64_t size, std::uint32_t flags,
                                                        std::int32_t kind) {
    TraceScope scope("GOAM");
    // Stays null if checkedCl() skips the call.
    cl_mem buffer = nullptr;
    const bool made = checkedCl(
        [&] {
            cl_int error = CL_SUCCESS;
            buffer = openClApi().clCreateBuffer(context_, openClMemoryFlags(flags, kind), size,
                                                nullptr, &error);
            return error;
        },
        opencl_line::kCreateBuffer, scope);
    if (!made)
        return nullptr;
    // The handle carries its release callback, so whoever frees the block needs no knowledge of
    // OpenCL.
    return std::make_unique<GpuBufferHandle>(releaseOpenClMemory, buffer, size);
}

bool releaseOpenClMemory(GpuBufferHandle& block) {
    TraceScope scope("GORM");
    return checkedCl(
        [&] { return openClApi().clReleaseMemObject(static_cast<cl_mem>(block.handle)); },
        opencl_line::kReleaseMemory, scope);
}

// The async argument has no effect: the kinds of the two views alone decide whether the call
// waits.
void OpenClDevice::copy(const MemoryRef& destination, const MemoryRef& source, std::uint64_t length,
                        bool /*async*/) {
    if (!currentErrorContext().isClear())
        return;
    TraceScope scope("GOCD");
    scope.addUInt64("Sz", length);
    // Filled by clampCopyLength(). From here on n, not length, is the number of bytes to copy.
    std::uint64_t n = 0;
    if (!clampCopyLength(destination, source, length, n))
        return;
    OpenClApi& cl = openClApi();
    switch (copyDirection(destination.kind(), source.kind())) {
    case 0: // host to host: the memory layer copies host memory itself
        return;
    case 1: { // host to a host-visible buffer
        MappedBuffer map;
        // A failed map leaves an error pending and no usable pointer, so the check below skips the
        // memcpy, and unmap() then does nothing because mapped is false.
        mapBuffer(map, queue_, destination, n, CL_MAP_WRITE);
        if (currentErrorContext().isClear())
            std::memcpy(map.hostPointer, source.data(), n);
        // The unmap hands the written bytes back to the device; until then kernels must not rely
        // on them.
        map.unmap();
        return;
    }
    case 2:
        (void)checkedCl(
            [&] {
                // CL_TRUE makes the write blocking, so the caller may reuse the source memory on
                // return.
                return cl.clEnqueueWriteBuffer(queue_, bufferOf(destination), CL_TRUE,
                                               destination.offset(), n, source.data(), 0, nullptr,
                                               nullptr);
            },
            opencl_line::kWriteBuffer, scope);
        return;
    case 3: { // host-visible buffer to host
        MappedBuffer map;
        // Mapping for reading waits for earlier commands in the in-order queue, so the host sees
        // their results.
        mapBuffer(map, queue_, source, n, CL_MAP_READ);
        if (currentErrorContext().isClear())
            std::memcpy(destination.data(), map.hostPointer, n);
        map.unmap();
        return;
    }
    case 6:
        (void)checkedCl(
            [&] {
                // Blocking as well: the destination holds the data on return.
                return cl.clEnqueueReadBuffer(queue_, bufferOf(source), CL_TRUE, source.offset(), n,
                                              destination.data(), 0, nullptr, nullptr);
            },
            opencl_line::kReadBuffer, scope);
        return;
    default: { // buffer to buffer (4, 5, 7 and 8)
        // The default branch also catches directions outside the listed ones, so both kinds are
        // checked before their handles are used as buffers.
        const auto isBuffer = [](std::int32_t kind) {
            return kind == kHostVisibleMemory || kind == kDeviceMemory;
        };
        if (!isBuffer(destination.kind()) || !isBuffer(source.kind())) {
            // A view of an unknown kind holds nothing that OpenCL could copy.
            currentErrorContext().report(kInvalidMemObject, kNoDetail, module::kOpenCl,
                                         opencl_line::kCopyBuffer, scope);
            return;
        }
        // The queue is in order: later blocking calls see the copy done.
        (void)checkedCl(
            [&] {
                // OpenCL takes the source first, the reverse of copy(). Both views may lie in one
                // block, but overlapping ranges are refused with CL_MEM_COPY_OVERLAP.
                return cl.clEnqueueCopyBuffer(queue_, bufferOf(source), bufferOf(destination),
                                              source.offset(), destination.offset(), n, 0, nullptr,
                                              nullptr);
            },
            opencl_line::kCopyBuffer, scope);
        return;
    }
    }
}

void OpenClDevice::mapBuffer(MappedBuffer& out, cl_command_queue queue, const MemoryRef& view,
                             std::uint64_t n, cl_map_flags flags) {
    // Resets the whole struct first, so after a skipped or failed map unmap() finds mapped false.
    out = {queue, bufferOf(view), nullptr, false};
    TraceScope scope("GOMD");
    out.mapped = checkedCl(
        [&] {
            cl_int error = CL_SUCCESS;
            // The pointer already stands at the view's offset, so callers must not add it again.
            // The blocking map makes it usable at once.
            out.hostPointer = openClApi().clEnqueueMapBuffer(
                queue, out.buffer, CL_TRUE, flags, view.offset(), n, 0, nullptr, nullptr, &error);
            return error;
        },
        opencl_line::kMapBuffer, scope);
}

void MappedBuffer::unmap() {
    // The flag is not cleared afterwards, so call this once for each mapping.
    if (!mapped)
        return;
    TraceScope scope("GOUD");
    // Not skipped while an error is pending: the mapping is given back whatever happened.
    const cl_int result =
        openClApi().clEnqueueUnmapMemObject(queue, buffer, hostPointer, 0, nullptr, nullptr);
    if (result != CL_SUCCESS)
        currentErrorContext().report(errorCodeFrom(result), kNoDetail, module::kOpenCl,
                                     opencl_line::kUnmapBuffer, scope);
}

void OpenClDevice::attachHostDevice(DeviceRegistry& registry, std::int32_t hostIndex,
                                    const void* hostRecord) {
    // The host keeps ownership of its handles: they are used, not retained.
    context_ = abi::load<cl_context>(hostRecord, abi::gpu_device::kOpenClContext);
    queue_ = abi::load<cl_command_queue>(hostRecord, abi::gpu_device::kOpenClQueue);
    // Must be set before the lookup, which finds the record by this key.
    key = {hostIndex, kFrameworkOpenCl, 0};
    record_ = findOpenClRecord(registry, key);
    // A record that is already registered is shared. Otherwise a new one is filled from the host's
    // device handle and added, so that later lookups by the same key find it.
    if (!record_) {
        record_ = makeOpenClRecord(key);
        fillOpenClDeviceRecord(*record_, nullptr,
                               abi::load<cl_device_id>(hostRecord, abi::gpu_device::kOpenClDevice));
        registry.add(record_);
    }
    status.clear();
}

// Writes the handle values themselves, not what they refer to, so they mean something only in the
// process that made them. readFields() must read them in the same order.
void OpenClDevice::writeFields(BlobWriter& writer) const {
    writer.writeRaw(context_);
    writer.writeRaw(queue_);
}

// The key must be in place before this call. The handles are taken over without a retain, and they
// are set even when the result is false because the registry has no record for the key.
bool OpenClDevice::readFields(DeviceRegistry& registry, BlobReader& reader) {
    reader.readRaw(context_);
    reader.readRaw(queue_);
    record_ = findOpenClRecord(registry, key);
    return record_ != nullptr;
}

} // namespace me
