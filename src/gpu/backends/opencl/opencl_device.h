#pragma once

#include "gpu/backends/devices/gpu_device.h"
#include "gpu/backends/opencl/opencl_api.h"
#include "gpu/backends/opencl/opencl_device_record.h"
#include "runtime/errors/error_ids.h"

#include <memory>

namespace me {

class TraceScope;

// A buffer mapped into host memory for one copy; unmapped once, then discarded.
struct MappedBuffer {
    void unmap();

    cl_command_queue queue = nullptr;
    cl_mem buffer = nullptr;
    void* hostPointer = nullptr;
    bool mapped = false;
};

// An OpenCL device: a context and an in-order queue, its own (opened from a record) or the
// host's (attached). The destructor releases neither: own devices are closed by their owner,
// and the host keeps its handles.
class OpenClDevice final : public GpuDevice {
public:
    OpenClDevice() : GpuDevice(kFrameworkOpenCl) {}
    explicit OpenClDevice(PackedStatus status) : GpuDevice(kFrameworkOpenCl, status) {}

    PackedStatus open(const std::shared_ptr<DeviceRecord>& record) override;
    void close() override;
    std::int32_t finish() override;
    const DeviceRecord* info() const override { return record_.get(); }
    std::unique_ptr<GpuBufferHandle> allocate(std::uint64_t size, std::uint32_t flags,
                                              std::int32_t kind) override;
    void copy(const MemoryRef& destination, const MemoryRef& source, std::uint64_t length,
              bool async) override;
    void attachHostDevice(DeviceRegistry& registry, std::int32_t hostIndex,
                          const void* hostRecord) override;
    void writeFields(BlobWriter& writer) const override;
    bool readFields(DeviceRegistry& registry, BlobReader& reader) override;

    bool imageFromBuffer() const { return record_ && record_->imageFromBuffer(); }
    void clearImageFromBuffer() {
        if (record_)
            record_->setImageFromBuffer(false);
    }
    // Maps `n` bytes of the view's buffer from its offset.
    static void mapBuffer(MappedBuffer& out, cl_command_queue queue, const MemoryRef& view,
                          std::uint64_t n, cl_map_flags flags);

    cl_context context() const { return context_; }
    cl_command_queue queue() const { return queue_; }
    const std::shared_ptr<OpenClDeviceRecord>& record() const { return record_; }

private:
    std::shared_ptr<OpenClDeviceRecord> record_;
    cl_context context_ = nullptr;
    cl_command_queue queue_ = nullptr;
};

// The OpenCL memory flags of allocation access flags and a memory kind.
cl_mem_flags openClMemoryFlags(std::uint32_t flags, std::int32_t kind);
// The release callback of OpenCL blocks.
bool releaseOpenClMemory(GpuBufferHandle& block);

// The lowest OpenCL version that a device must report to be opened.
inline constexpr double kMinimumOpenClVersion = 1.2;

// Error lines of the checked OpenCL calls.
namespace opencl_line {
inline constexpr SourceLine kMapBuffer{17};
inline constexpr SourceLine kUnmapBuffer{25};
inline constexpr SourceLine kCreateBuffer{138};
inline constexpr SourceLine kReleaseMemory{149};
inline constexpr SourceLine kCopyBuffer{170};
inline constexpr SourceLine kReadBuffer{174};
inline constexpr SourceLine kWriteBuffer{178};
} // namespace opencl_line

} // namespace me
