#pragma once

#include "gpu/backends/devices/memory_provider.h"
#include "runtime/errors/error_ids.h"

#include <cstdint>
#include <utility>

namespace me {

// A block of the host's GPU memory service: the release needs the host's device index.
struct HostGpuBufferHandle final : GpuBufferHandle {
    HostGpuBufferHandle(Release release, void* handle, void* address, std::uint64_t size,
                        std::int32_t deviceIndex)
        : GpuBufferHandle(release, handle, address, size), deviceIndex(deviceIndex) {}
    std::int32_t deviceIndex;
};

// Takes blocks from the host's GPU and memory services, so that frames rendered inside a host
// callback use memory the host manages. Command-entry calls and host-visible memory are left
// to the default provider.
class HostMemoryProvider final : public MemoryProvider {
public:
    HostMemoryProvider() : MemoryProvider(true) {}

    std::unique_ptr<GpuBufferHandle> allocateHost(std::uint64_t size, std::uint32_t flags) override;
    // The sum of the host's answers to `value` over the host devices of the call.
    bool query(std::uint64_t value, std::uint64_t& out) override;
    std::unique_ptr<GpuBufferHandle> allocateDevice(GpuDevice* device, std::uint64_t size,
                                                    std::uint32_t flags,
                                                    std::int32_t kind) override;
};

// Makes the process's host provider and registers it; it lives until the process ends.
void installHostMemoryProvider();

// The host devices that a query asks in the calling thread's call: the call's own device in
// callback calls; device 0, or all of them for hosts of version 14 or later, otherwise.
std::pair<std::int32_t, std::int32_t> hostDeviceRange();

// Error lines of the host's GPU service.
namespace host_memory_line {
inline constexpr SourceLine kAllocateDevice{120};
inline constexpr SourceLine kAllocateOther{122};
inline constexpr SourceLine kFreeDevice{150};
inline constexpr SourceLine kFreeOther{152};
inline constexpr SourceLine kQueryDevice{185};
inline constexpr SourceLine kQueryMemory{196};
} // namespace host_memory_line

} // namespace me
