/*
 * Opens, uses and closes the CUDA contexts, stream and memory of a device. The handles come from
 * one of three places: open creates them, attachHostDevice borrows them from a host record, and
 * readFields restores values stored by writeFields. Memory blocks carry the context they were
 * allocated in, so releaseCudaMemory can return to it without the device. Allocation, release,
 * copy and synchronisation go through the checked helpers, while open and deviceAddressOf test the
 * results directly.
 */
#include "gpu/backends/cuda/cuda_device.h"

#include "gpu/backends/cuda/cuda_checked.h"
#include "gpu/backends/cuda/cuda_context_guard.h"
#include "gpu/backends/cuda/cuda_lines.h"
#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/device_registry.h"
#include "host/host_abi.h"
#include "messages/gpu_cuda.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"
#include "runtime/trace/trace_scope.h"

namespace me {
namespace {

using namespace cuda;

const CudaRuntimeEntries& runtime() {
    return cudaRuntime();
}
const CudaDriverEntries& driver() {
    return cudaDriver();
}

// Portable makes the block count as pinned in other contexts too; mapped gives it a device
// address, which deviceAddressOf asks for.
constexpr unsigned kPinnedFlags = cudaHostAllocPortable | cudaHostAllocMapped;

} // namespace

PackedStatus CudaDevice::open(const std::shared_ptr<DeviceRecord>& opened) {
    record = std::dynamic_pointer_cast<CudaDeviceRecord>(opened);
    // A null argument and a record of another type both end here, because the cast gives null for
    // either.
    if (!record)
        return {device_status::kNotOpenable, 0};
    if (isLogEnabled(kTraceLogChannel))
        logText(kTraceLogChannel,
                LocalizedText(msg::kCudaOpening).argUInt32('n', std::uint32_t(record->ordinal)));
    if (record->status.failed())
        return record->status;
    // Unchecked: a failure shows as the status. What was made stays until close. Each context
    // is left current, so the pinned one is current here afterwards.
    const CUdevice ordinal = record->ordinal;
    // The chain stops at the first failure, and its order matters: the stream is created in the
    // context that is current, so it must come after the compute context and before the pinned one
    // takes its place.
    const bool made =
        runtime().cudaSetDevice(ordinal) == cudaSuccess &&
        driver().cuCtxCreate(&computeContext, CU_CTX_MAP_HOST, ordinal) == CUDA_SUCCESS &&
        driver().cuStreamCreate(&stream, 0) == CUDA_SUCCESS &&
        driver().cuCtxCreate(&pinnedContext, CU_CTX_MAP_HOST, ordinal) == CUDA_SUCCESS;
    return made ? PackedStatus{} : PackedStatus{device_status::kNotOpenable, 0};
}

void CudaDevice::close() {
    // The stream goes before the context it was created in. Each handle is nulled as it is
    // destroyed, so a second close, or one after a half-finished open, destroys only what exists.
    if (stream)
        (void)driver().cuStreamDestroy(std::exchange(stream, nullptr));
    if (computeContext)
        (void)driver().cuCtxDestroy(std::exchange(computeContext, nullptr));
    if (pinnedContext)
        (void)driver().cuCtxDestroy(std::exchange(pinnedContext, nullptr));
}

std::int32_t CudaDevice::finish() {
    // cudaGetLastError also resets the runtime's stored error, so asking twice does not give the
    // same error again.
    return runtime().cudaGetLastError();
}

bool CudaDevice::synchronize(bool entering) {
    TraceScope scope("GCSC");
    scope.addMarker(entering ? "Pe" : "Po");
    // Both ends wait for the whole device.
    return checkedRuntime([] { return runtime().cudaDeviceSynchronize(); },
                          cuda_line::kDeviceSynchronize, scope);
}

std::unique_ptr<GpuBufferHandle> CudaDevice::allocate(std::uint64_t size, std::uint32_t /*flags*/,
                                                      std::int32_t kind) {
    TraceScope scope("GCAM");
    void* pointer = nullptr;
    CUcontext context = nullptr;
    bool made = false;
    if (kind == kDeviceMemory) {
        // Device memory comes from the context current on the thread, and its handle keeps a null
        // context.
        made = checkedRuntime([&] { return runtime().cudaMalloc(&pointer, size); },
                              cuda_line::kMalloc, scope);
    } else {
        CudaContextGuard guard;
        // Pinned memory uses the companion's pinned context, not this device's own; without one it
        // goes to the current context and the handle stores null. The guard pops at the end of
        // this block, after the allocation.
        if (companion && companion->pinnedContext) {
            context = companion->pinnedContext;
            guard.push(context);
        }
        made = checkedRuntime([&] { return runtime().cudaHostAlloc(&pointer, size, kPinnedFlags); },
                              cuda_line::kHostAlloc, scope);
    }
    if (!made)
        return nullptr;
    return std::make_unique<CudaBufferHandle>(releaseCudaMemory, pointer, size, context);
}

bool releaseCudaMemory(GpuBufferHandle& block) {
    TraceScope scope("GCRM");
    if (block.kind == kDeviceMemory)
        return checkedRuntime([&] { return runtime().cudaFree(block.handle); }, cuda_line::kFree,
                              scope);
    CudaContextGuard guard;
    // A block allocated through a companion is freed in that same context; null means no push. The
    // cast relies on the block being a CudaBufferHandle, as allocate makes it.
    guard.pushIfSet(static_cast<CudaBufferHandle&>(block).context);
    return checkedRuntime([&] { return runtime().cudaFreeHost(block.handle); },
                          cuda_line::kFreeHost, scope);
}

void CudaDevice::copy(const MemoryRef& destination, const MemoryRef& source, std::uint64_t length,
                      bool async) {
    if (!currentErrorContext().isClear())
        return;
    TraceScope scope("GCCD");
    scope.addUInt64("Sz", length);
    std::uint64_t n = 0;
    if (!clampCopyLength(destination, source, length, n))
        return;
    if (async)
        (void)checkedRuntime(
            [&] {
                // Queued on this device's stream, so both memory ranges must stay allocated until
                // the stream has done the copy.
                return runtime().cudaMemcpyAsync(destination.address(), source.address(), n,
                                                 cudaMemcpyDefault, stream);
            },
            cuda_line::kMemcpyAsync, scope);
    else
        (void)checkedRuntime(
            [&] {
                return runtime().cudaMemcpy(destination.address(), source.address(), n,
                                            cudaMemcpyDefault);
            },
            cuda_line::kMemcpy, scope);
}

void CudaDevice::attachHostDevice(DeviceRegistry& registry, std::int32_t hostIndex,
                                  const void* hostRecord) {
    // The host keeps ownership of its context and stream: they are used, not destroyed.
    computeContext = abi::load<CUcontext>(hostRecord, abi::gpu_device::kCudaContext);
    pinnedContext = nullptr;
    stream = abi::load<CUstream>(hostRecord, abi::gpu_device::kCudaStream);
    // Discovered devices have 1 as the last key member, so the keys differ even when the indexes
    // are equal.
    key = {hostIndex, kFrameworkCuda, 0};
    record = findCudaRecord(registry, key);
    if (!record) {
        // The first attach under this key builds and registers the record; later ones reuse it
        // without asking the driver again.
        record = makeCudaRecord(key);
        fillCudaDeviceRecord(*record, CudaDriverInfo::query(),
                             abi::load<std::int32_t>(hostRecord, abi::gpu_device::kCudaOrdinal));
        registry.add(record);
    }
    status = record->status;
}

void CudaDevice::writeFields(BlobWriter& writer) const {
    // The handle values themselves are written, not what they refer to, so they have meaning only
    // in the process that created them.
    writer.writeRaw(computeContext);
    writer.writeRaw(pinnedContext);
    writer.writeRaw(stream);
}

bool CudaDevice::readFields(DeviceRegistry& registry, BlobReader& reader) {
    // Same order as writeFields. The key is not read here, so it must be set before the call for
    // the record lookup below.
    reader.readRaw(computeContext);
    reader.readRaw(pinnedContext);
    reader.readRaw(stream);
    record = findCudaRecord(registry, key);
    return record != nullptr;
}

void* deviceAddressOf(const MemoryRef& view) {
    switch (view.kind()) {
    case kHostMemory:
    case kDeviceMemory:
        return view.address();
    case kHostVisibleMemory: {
        if (!view.blockHandle())
            return nullptr;
        // Without a device pointer the host pointer is the one the device uses.
        void* pointer = nullptr;
        return runtime().cudaHostGetDevicePointer(&pointer, view.address(), 0) == cudaSuccess
                   ? pointer
                   : view.address();
    }
    default:
        return nullptr;
    }
}

} // namespace me
