#pragma once

// A back-end over host memory that runs nothing: its programs log each launch (kernel path,
// region, parameter block, bindings and buffers) in launch order, so pass tests can check what
// a pass asked the device to do without a device.

#include "gpu/backends/device_key.h"
#include "gpu/backends/devices/device_record.h"
#include "gpu/backends/devices/gpu_device.h"
#include "gpu/passes/core/backend_factory.h"
#include "gpu/passes/core/device_texture.h"
#include "gpu/passes/core/pass_context.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace me::test {

// A device whose memory is host memory of any kind, with a settable key and row alignment.
class RecordingDevice final : public GpuDevice {
public:
    explicit RecordingDevice(DeviceKey deviceKey = {0, kFrameworkOpenCl, 1},
                             std::uint64_t rowAlignment = 256);

    void setRowAlignment(std::uint64_t bytes) { record_->rowAlignment = {bytes, bytes, bytes}; }
    const DeviceRecord* info() const override { return record_.get(); }
    std::unique_ptr<GpuBufferHandle> allocate(std::uint64_t size, std::uint32_t flags,
                                              std::int32_t kind) override;
    void copy(const MemoryRef& destination, const MemoryRef& source, std::uint64_t length,
              bool async) override;

    std::int32_t allocations = 0;

private:
    std::unique_ptr<DeviceRecord> record_;
};

std::shared_ptr<RecordingDevice> makeRecordingDevice(DeviceKey key = {0, kFrameworkOpenCl, 1},
                                                     std::uint64_t rowAlignment = 256);

// A texture of the recording back-end: its pixels in a host buffer laid out by its pitch.
class RecordingTexture final : public DeviceTexture {
public:
    bool create(GpuDevice& device) override;
    void release() override;
    void read(GpuDevice& device, std::uint64_t destinationPitch,
              const MemoryRef& destination) override;
    void update(GpuDevice& device) override;
    std::int32_t memoryKind() const override { return kind; }

    std::int32_t kind = 2;
    std::vector<unsigned char> pixels;
    bool failCreate = false;
    std::int32_t updates = 0;
    std::int32_t* releases = nullptr; // counts release calls
};

struct RecordedTexture {
    std::string name; // of the bound handle; empty for no handle
    std::uint8_t access = 0;
    const DeviceTexture* texture = nullptr;
};

struct RecordedLaunch {
    std::string path;
    OutputRegion region;
    std::int32_t gpuPixelType = 0;
    std::vector<unsigned char> block; // the parameter block as the launch received it
    std::vector<RecordedTexture> textures;
    const DeviceTexture* primary = nullptr;
    std::vector<const MemoryRef*> buffers;
    const GpuDevice* device = nullptr;
    // What each bound buffer held when the launch was made (its memory is host memory here).
    std::vector<std::vector<unsigned char>> bufferBytes;
};

// Installs itself as the factory of a framework while it lives and records what its programs
// and textures are asked to do.
class RecordingBackend {
public:
    explicit RecordingBackend(std::int32_t framework = kFrameworkOpenCl);
    RecordingBackend(const RecordingBackend&) = delete;
    RecordingBackend& operator=(const RecordingBackend&) = delete;

    // A context on a new recording device of this back-end's framework, with its scratch and
    // probe buffers and the given shader table.
    void prepare(PassContext& context, ShaderTable* table, DeviceKey key = {0, kFrameworkOpenCl, 1},
                 std::uint64_t rowAlignment = 256);

    std::vector<RecordedLaunch> launches;
    std::vector<std::string> builds;       // kernel paths in build order
    std::set<std::string> failingBuilds;   // builds of these paths report a failure and fail
    std::set<std::string> failingLaunches; // launches of these report a failure after recording
    // Every texture made; held weakly, since a handle releases only as the last holder.
    std::vector<std::weak_ptr<RecordingTexture>> textures;
    std::int32_t textureReleases = 0;
    std::int32_t programReleases = 0;
    bool failTextureCreate = false;
    // Runs after each launch is recorded, while its bindings are live: a test can play the
    // kernel's part on the bound memory.
    std::function<void(RecordedLaunch&)> afterLaunch;

private:
    ScopedBackendFactory installed_;
};

} // namespace me::test
