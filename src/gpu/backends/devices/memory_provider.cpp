/*
 * Holds the process's current provider in one atomic pointer and implements the provider that uses
 * the C heap and the device itself. The pointer does not own its target, so a provider has to
 * outlive every use made of it.
 */
#include "gpu/backends/devices/memory_provider.h"

#include "gpu/backends/devices/gpu_device.h"

#include <atomic>
#include <cstdlib>

namespace me {
namespace {

// Written at load and unload, read by every allocation.
std::atomic<MemoryProvider*> current{nullptr};

bool releaseHeapBlock(GpuBufferHandle& block) {
    std::free(block.handle);
    return true;
}

} // namespace

// The acquire pairs with the release in the setter: a thread that sees the pointer also sees what
// was written before it was stored.
MemoryProvider* currentMemoryProvider() {
    return current.load(std::memory_order_acquire);
}

void setCurrentMemoryProvider(MemoryProvider* provider) {
    current.store(provider, std::memory_order_release);
}

MemoryProvider::MemoryProvider(bool makeCurrent) {
    if (makeCurrent)
        setCurrentMemoryProvider(this);
}

MemoryProvider::~MemoryProvider() {
    // A provider that was never current leaves the current one alone.
    MemoryProvider* self = this;
    // Writes null only if the pointer still equals this provider. On a mismatch the exchange
    // overwrites its first argument, hence the local copy of `this`.
    current.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

std::unique_ptr<GpuBufferHandle> DefaultMemoryProvider::allocateHost(std::uint64_t size,
                                                                     std::uint32_t /*flags*/) {
    void* block = std::malloc(size);
    if (!block)
        return nullptr;
    return std::make_unique<GpuBufferHandle>(releaseHeapBlock, block, size);
}

std::unique_ptr<GpuBufferHandle> DefaultMemoryProvider::allocateDevice(GpuDevice* device,
                                                                       std::uint64_t size,
                                                                       std::uint32_t flags,
                                                                       std::int32_t kind) {
    return device ? device->allocate(size, flags, kind) : nullptr;
}

} // namespace me
