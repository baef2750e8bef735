#pragma once

#include "gpu/backends/devices/gpu_buffer_handle.h"

#include <cstdint>
#include <memory>

namespace me {

class GpuDevice;

// Where the GPU memory registry gets its blocks. A provider that fails reports into the calling
// thread's error context and yields no block.
class MemoryProvider {
public:
    // With `makeCurrent` the provider becomes the registry's current provider.
    explicit MemoryProvider(bool makeCurrent);
    // When it is the current provider, leaves the registry without one.
    virtual ~MemoryProvider();
    MemoryProvider(const MemoryProvider&) = delete;
    MemoryProvider& operator=(const MemoryProvider&) = delete;

    virtual std::unique_ptr<GpuBufferHandle> allocateHost(std::uint64_t /*size*/,
                                                          std::uint32_t /*flags*/) {
        return nullptr;
    }
    virtual bool query(std::uint64_t /*value*/, std::uint64_t& /*out*/) { return false; }
    virtual std::unique_ptr<GpuBufferHandle> allocateDevice(GpuDevice* /*device*/,
                                                            std::uint64_t /*size*/,
                                                            std::uint32_t /*flags*/,
                                                            std::int32_t /*kind*/) {
        return nullptr;
    }
};

// The plug-in's own means: the C heap for host memory, the device for device memory.
class DefaultMemoryProvider final : public MemoryProvider {
public:
    DefaultMemoryProvider() : MemoryProvider(false) {}
    ~DefaultMemoryProvider() override = default;

    std::unique_ptr<GpuBufferHandle> allocateHost(std::uint64_t size, std::uint32_t flags) override;
    std::unique_ptr<GpuBufferHandle> allocateDevice(GpuDevice* device, std::uint64_t size,
                                                    std::uint32_t flags,
                                                    std::int32_t kind) override;
};

// The provider the registry asks first; null when none is registered.
MemoryProvider* currentMemoryProvider();
void setCurrentMemoryProvider(MemoryProvider* provider);

} // namespace me
