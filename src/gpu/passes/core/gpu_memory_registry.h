#pragma once

#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/backends/devices/memory_provider.h"
#include "platform/lock.h"
#include "platform/never_destroyed.h"
#include "runtime/errors/error_ids.h"

#include <cstdint>
#include <map>
#include <memory>

namespace me {

class GpuDevice;
class OwnedMemoryRef;

// Every block that the GPU path allocates, filed by its handle from allocation to release. It
// asks the current provider first and its own default provider when that yields nothing. Made
// on first use and never destroyed.
class GpuMemoryRegistry {
public:
    static GpuMemoryRegistry& instance();

    void setProvider(MemoryProvider* provider) { setCurrentMemoryProvider(provider); }
    // False, with 10013 reported, when no provider is registered.
    bool checkProvider();

    // A block of kind 1 or 2 on the device, or of host memory; the out view owns it. The
    // view first lets go of what it held.
    bool allocate(std::int32_t kind, GpuDevice* device, std::uint64_t size, std::uint32_t flags,
                  OwnedMemoryRef& out);
    bool allocateHost(std::uint64_t size, std::uint32_t flags, OwnedMemoryRef& out);
    // Files a block and makes the view its owner; false for no block.
    bool registerBlock(OwnedMemoryRef& out, bool fromCurrentProvider, std::int32_t kind,
                       std::unique_ptr<GpuBufferHandle> block);
    // Runs the block's release callback (its errors dropped) and forgets it; the handle is
    // nulled. False for a handle that is not filed.
    bool releaseBlock(void*& handle);
    // Hands a filed block to the caller without releasing it.
    bool takeBlock(void* handle, std::unique_ptr<GpuBufferHandle>& out);
    // The current provider's answer to a query; false while an error is pending.
    bool query(std::uint64_t value, std::uint64_t& out);

    std::size_t blockCount() const;

    // Line of the report for a missing provider.
    static constexpr SourceLine kNoProviderLine{229};

private:
    friend class NeverDestroyed<GpuMemoryRegistry>;
    GpuMemoryRegistry() = default;

    template <typename Ask>
    bool allocateWith(OwnedMemoryRef& out, std::uint32_t flags, std::int32_t kind, Ask&& ask);

    DefaultMemoryProvider defaultProvider_;
    std::map<void*, std::unique_ptr<GpuBufferHandle>> blocks_;
    mutable Mutex lock_;
};

} // namespace me
