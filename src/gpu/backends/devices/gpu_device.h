#pragma once

#include "gpu/backends/device_key.h"
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/backends/devices/memory_ref.h"
#include "gpu/backends/devices/output_region.h"
#include "gpu/backends/devices/packed_status.h"

#include <cstdint>
#include <memory>

namespace me {

class BlobReader;
class BlobWriter;
class DeviceRecord;
class DeviceRegistry;

// One GPU device that the plug-in found or that the host handed over, behind the operations
// every back-end implements. A plain GpuDevice (framework 0) is a placeholder: it carries a key
// and a failure status and does nothing.
class GpuDevice {
public:
    explicit GpuDevice(std::int32_t framework);
    GpuDevice(std::int32_t framework, PackedStatus status);
    virtual ~GpuDevice() = default;
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    // Releases the back-end objects of an opened device; a second call does nothing.
    virtual void close() {}
    // The back-end's result for the work queued so far, 0 on success.
    virtual std::int32_t finish() { return 0; }
    // The record the device was opened from, or null.
    virtual const DeviceRecord* info() const { return nullptr; }
    // Called with true before a frame's GPU stage (false: skip the stage) and false after it.
    virtual bool synchronize(bool /*entering*/) { return true; }
    // A block of `size` bytes of a MemoryKind with the access flags of AllocOptions, or null
    // with the failure reported into the calling thread's error context.
    virtual std::unique_ptr<GpuBufferHandle>
    allocate(std::uint64_t /*size*/, std::uint32_t /*flags*/, std::int32_t /*kind*/) {
        return nullptr;
    }
    // The address that views of a block use.
    virtual void* resolveAddress(void* handle, std::int32_t /*kind*/, std::uint64_t /*size*/) {
        return handle;
    }
    // Copies up to `length` bytes; nothing while the calling thread's error context holds an
    // error.
    virtual void copy(const MemoryRef& /*destination*/, const MemoryRef& /*source*/,
                      std::uint64_t /*length*/, bool /*async*/) {}
    // Binds a new device object to a device that the host hands over (its host device record).
    virtual void attachHostDevice(DeviceRegistry& /*registry*/, std::int32_t /*hostIndex*/,
                                  const void* /*hostRecord*/) {}
    // Opens the device from a record of its registry: the new status. A record of another
    // back-end cannot be opened.
    virtual PackedStatus open(const std::shared_ptr<DeviceRecord>& record);
    // The back-end's own part of a stored device.
    virtual void writeFields(BlobWriter& /*writer*/) const {}
    virtual bool readFields(DeviceRegistry& /*registry*/, BlobReader& /*reader*/) { return true; }

    // The device's memory in bytes, 0 when it has no record.
    std::uint64_t totalMemory() const;
    bool usable() const { return status.ok() && framework != kFrameworkNone; }

    // One entry of a stored device list: framework, status code and detail, key, own fields.
    void save(BlobWriter& writer) const;
    // Reads one entry into `out`. An unknown framework gives a placeholder of status 90014
    // and false; no entry left gives null and false.
    static bool load(DeviceRegistry& registry, BlobReader& reader, std::shared_ptr<GpuDevice>& out);

    DeviceKey key;
    PackedStatus status;
    std::int32_t framework;
};

std::shared_ptr<GpuDevice> makePlaceholderDevice(PackedStatus status);

// A stored key: three records of 4, 4 and 1 bytes.
void writeDeviceKey(BlobWriter& writer, const DeviceKey& key);
bool readDeviceKey(BlobReader& reader, DeviceKey& key);

// The row pitch in bytes of device images of the region's width and a pixel type (0, 1, 2:
// 16, 8, 4 bytes per pixel): the row rounded up to the device's row alignment (512 when
// unknown); 0 for an empty or negative width or an unknown pixel type.
std::uint64_t gpuRowBytes(const GpuDevice* device, const OutputRegion& region,
                          std::int32_t pixelType);
std::uint64_t bytesPerGpuPixel(std::int32_t pixelType);

} // namespace me
