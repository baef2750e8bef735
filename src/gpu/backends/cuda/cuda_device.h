#pragma once

#include "gpu/backends/cuda/cuda_abi.h"
#include "gpu/backends/cuda/cuda_device_record.h"
#include "gpu/backends/devices/gpu_device.h"

#include <memory>

namespace me {

// A block of CUDA memory and the context it was allocated in (null: the current one).
struct CudaBufferHandle final : GpuBufferHandle {
    CudaBufferHandle(Release release, void* pointer, std::uint64_t size, cuda::CUcontext context)
        : GpuBufferHandle(release, pointer, size), context(context) {}
    cuda::CUcontext context;
};

// A CUDA device: a compute context with its stream, and a second context for pinned host
// memory, its own (opened from a record) or the host's context and stream (attached). The
// destructor closes nothing: own devices are closed by their owner, and the host keeps its
// handles.
class CudaDevice final : public GpuDevice {
public:
    // A device for a host's context; pinned memory goes to the companion's pinned context.
    explicit CudaDevice(std::shared_ptr<CudaDevice> companion = nullptr)
        : GpuDevice(kFrameworkCuda), companion(std::move(companion)) {}
    explicit CudaDevice(PackedStatus status) : GpuDevice(kFrameworkCuda, status) {}

    PackedStatus open(const std::shared_ptr<DeviceRecord>& record) override;
    void close() override;
    std::int32_t finish() override;
    const DeviceRecord* info() const override { return record.get(); }
    bool synchronize(bool entering) override;
    std::unique_ptr<GpuBufferHandle> allocate(std::uint64_t size, std::uint32_t flags,
                                              std::int32_t kind) override;
    void copy(const MemoryRef& destination, const MemoryRef& source, std::uint64_t length,
              bool async) override;
    void attachHostDevice(DeviceRegistry& registry, std::int32_t hostIndex,
                          const void* hostRecord) override;
    void writeFields(BlobWriter& writer) const override;
    bool readFields(DeviceRegistry& registry, BlobReader& reader) override;

    // Kept alive while this device may allocate in its pinned context.
    std::shared_ptr<CudaDevice> companion;
    std::shared_ptr<CudaDeviceRecord> record;
    cuda::CUcontext computeContext = nullptr;
    cuda::CUcontext pinnedContext = nullptr;
    cuda::CUstream stream = nullptr;
};

// The release callback of CUDA blocks.
bool releaseCudaMemory(GpuBufferHandle& block);
// The address that kernels and textures use for a view: pinned memory through its device
// pointer; null for a pinned view without a block or a view of an unknown kind.
void* deviceAddressOf(const MemoryRef& view);

} // namespace me
