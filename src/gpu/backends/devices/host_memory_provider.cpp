/*
 * Serves memory blocks and memory queries out of the host's service tables, which are reached
 * through the call context of the current thread. An allocation looks up its service and then the
 * function in it, and a gap anywhere on that path yields null instead of a block. Each block
 * carries the release function that matches its service. That function looks the service up again
 * when it runs, so a release also has to happen on a thread that is serving a host call. A query
 * adds up the host's answers over the devices that hostDeviceRange picks.
 */
#include "gpu/backends/devices/host_memory_provider.h"

#include "gpu/backends/cuda/cuda_context_guard.h"
#include "gpu/backends/cuda/cuda_entries.h"
#include "gpu/backends/devices/gpu_device.h"
#include "host/call_context.h"
#include "host/host_application.h"
#include "host/service_registry.h"
#include "messages/gpu_devices.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_scope.h"

#include <limits>

namespace me {
namespace {

using namespace abi;

// The host call that the calling thread serves; null outside host calls, where the host has no
// services to ask.
CallContext* callOfThread() {
    CallContext* call = currentThreadContext();
    return call && call->isHostCall() ? call : nullptr;
}

abi::HostTable serviceOfCall(const ServiceId& service) {
    CallContext* call = callOfThread();
    return call ? call->services().get(service) : nullptr;
}

// Without an effect reference the index falls back to 0.
std::int32_t hostDeviceIndex(const CallContext& call) {
    return call.effectRef() ? load<std::int32_t>(call.effectRef(), effect_ref::kDeviceIndex) : 0;
}

// The cast below relies on allocateDevice being the one place that installs this function, since
// it builds a HostGpuBufferHandle each time. A false return without a report means that the thread
// had no GPU service to ask.
bool releaseHostGpuBlock(GpuBufferHandle& block) {
    TraceScope scope("AMRG");
    const abi::HostTable gpu = serviceOfCall(service::kGpu);
    if (!gpu)
        return false;
    const auto& host = static_cast<HostGpuBufferHandle&>(block);
    // Stays -1 when the service lacks the free function, so that checkHostResult judges this value
    // in place of a host answer.
    std::int32_t result = -1;
    if (block.kind == kDeviceMemory) {
        if (auto free = serviceFunction<slot::GpuFree>(gpu))
            result = free(host.deviceIndex, block.address);
        return checkHostResult(result, host_memory_line::kFreeDevice, scope);
    }
    if (auto free = serviceFunction<slot::GpuFreeOther>(gpu))
        result = free(host.deviceIndex, block.address);
    return checkHostResult(result, host_memory_line::kFreeOther, scope);
}

// True means only that the host's function was called, as its outcome is not examined. False means
// that the block was not handed back, because no host call, service or function was at hand.
bool releaseHostMemoryBlock(GpuBufferHandle& block) {
    TraceScope scope("AMRC");
    const abi::HostTable memory = serviceOfCall(service::kMemory);
    auto release = memory ? serviceFunction<slot::MemoryReleaseText>(memory) : nullptr;
    if (!release)
        return false;
    release(block.address);
    return true;
}

} // namespace

std::unique_ptr<GpuBufferHandle> HostMemoryProvider::allocateDevice(GpuDevice* device,
                                                                    std::uint64_t size,
                                                                    std::uint32_t /*flags*/,
                                                                    std::int32_t kind) {
    TraceScope scope("AMAG");
    CallContext* call = callOfThread();
    // These cases leave before the host is asked and report nothing here, so null does not imply
    // an error in the context.
    if (!call || call->fromCommandEntry() || kind == kHostVisibleMemory)
        return nullptr;
    const std::int32_t deviceIndex = hostDeviceIndex(*call);
    const abi::HostTable gpu = call->services().get(service::kGpu);
    if (!gpu)
        return nullptr;
    // Starts as null because the result code and the pointer are both tested below: a success code
    // without a pointer still counts as no block.
    void* pointer = nullptr;
    const bool isDevice = kind == kDeviceMemory;
    const auto allocate = isDevice ? serviceFunction<slot::GpuAllocate>(gpu)
                                   : serviceFunction<slot::GpuAllocateOther>(gpu);
    if (!allocate)
        return nullptr;
    if (!checkHostResult(allocate(deviceIndex, size, &pointer),
                         isDevice ? host_memory_line::kAllocateDevice
                                  : host_memory_line::kAllocateOther,
                         scope) ||
        !pointer)
        return nullptr;
    // The handle keeps the host's own pointer, while the address is what the device makes of it.
    // Without a device the two are equal.
    void* address = device ? device->resolveAddress(pointer, kind, size) : pointer;
    return std::make_unique<HostGpuBufferHandle>(releaseHostGpuBlock, pointer, address, size,
                                                 deviceIndex);
}

std::unique_ptr<GpuBufferHandle> HostMemoryProvider::allocateHost(std::uint64_t size,
                                                                  std::uint32_t /*flags*/) {
    TraceScope scope("AMAC");
    // The host's service takes a 32-bit size: larger blocks come from the default provider.
    if (size > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    const abi::HostTable memory = serviceOfCall(service::kMemory);
    auto allocate = memory ? serviceFunction<slot::MemoryAllocate>(memory) : nullptr;
    if (!allocate)
        return nullptr;
    // The size check above makes this cast lossless. Unchecked, a size of 4294967296 would turn
    // into a request for 0 bytes.
    void* block = allocate(std::uint32_t(size));
    if (!block)
        return nullptr;
    return std::make_unique<GpuBufferHandle>(releaseHostMemoryBlock, block, size);
}

// Both ends are inclusive. Three counted devices give {0, 2}; a count of 0 or a missing service
// gives {0, 0}, so the caller's loop still asks device 0. The count is reached only in
// command-entry calls, because serviceOfCall finds nothing outside a host call.
std::pair<std::int32_t, std::int32_t> hostDeviceRange() {
    CallContext* call = callOfThread();
    if (call && !call->fromCommandEntry()) {
        const std::int32_t index = hostDeviceIndex(*call);
        return {index, index};
    }
    std::int32_t last = 0;
    if (hostVersionFlag()) {
        const abi::HostTable gpu = serviceOfCall(service::kGpu);
        if (auto count = gpu ? serviceFunction<slot::GpuDeviceCount>(gpu) : nullptr) {
            std::uint32_t devices = 0;
            count(&devices);
            // Without this test a count of 0 would wrap around, become -1 and leave the caller an
            // empty range.
            if (devices > 0)
                last = std::int32_t(devices - 1);
        }
    }
    return {0, last};
}

// The sum in `out` can be partial: devices that fail add nothing, yet the others stay counted. The
// return value covers the thread's whole error context, so an error that was pending before the
// call also gives false.
bool HostMemoryProvider::query(std::uint64_t value, std::uint64_t& out) {
    TraceScope scope("AMPG");
    if (isLogEnabled(kTraceLogChannel))
        logText(kTraceLogChannel, LocalizedText(msg::kHostMemoryQuery).argUInt64('s', value, 1));
    out = 0;
    const abi::HostTable gpu = serviceOfCall(service::kGpu);
    auto queryDevice = gpu ? serviceFunction<slot::GpuQueryDevice>(gpu) : nullptr;
    auto queryMemory = gpu ? serviceFunction<slot::GpuQueryMemory>(gpu) : nullptr;
    if (queryDevice && queryMemory) {
        const auto [first, last] = hostDeviceRange();
        for (std::int32_t i = first; i <= last; ++i) {
            TraceScope device("AMPD");
            // Zeroed for every device, so a field that the host leaves unwritten reads as 0, and
            // an unwritten active field skips the device.
            unsigned char record[gpu_device::kSize] = {};
            // A failed device is reported and skipped; the others are still asked.
            if (!checkHostResult(queryDevice(gpu_device::kQuerySelector, i, record),
                                 host_memory_line::kQueryDevice, device))
                continue;
            // An inactive device is passed over without an error and adds nothing to the sum.
            if (load<std::int32_t>(record, gpu_device::kActive) == 0)
                continue;
            // The host answers for a CUDA device in that device's context; a process without
            // CUDA has no context to make current.
            CudaContextGuard context;
            // The guard is declared outside this test so that it lives until queryMemory below has
            // run.
            if (load<std::int32_t>(record, gpu_device::kFramework) == gpu_device::kHostCuda &&
                cuda::cudaEntries())
                context.pushIfSet(load<cuda::CUcontext>(record, gpu_device::kCudaContext));
            std::uint64_t v = 0;
            if (checkHostResult(queryMemory(i, value, &v), host_memory_line::kQueryMemory, device))
                out += v;
        }
    }
    return currentErrorContext().isClear();
}

// The first call builds the provider, whose base constructor makes it current. Later calls neither
// build nor register it again.
void installHostMemoryProvider() {
    // Destroyed at exit, which leaves the registry to its default provider.
    static HostMemoryProvider provider;
}

} // namespace me
