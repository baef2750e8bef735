/*
 * Stands in for a GPU back-end with host memory, and logs work instead of running it. The factory
 * set up in the RecordingBackend constructor makes programs and textures that write into that one
 * object, so it must outlive them. The failure sets are looked up at the moment of a build or
 * launch, so a test can change them between calls. Simulated failures are reported to the current
 * error context, the same one that RecordingDevice::copy asks before it moves bytes.
 */
#include "recording_backend.h"

#include "gpu/passes/core/shader_program.h"
#include "gpu/passes/core/texture_handle.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <cstring>

namespace me::test {
namespace {

class RecordingRecord final : public DeviceRecord {
public:
    explicit RecordingRecord(std::int32_t framework) : DeviceRecord(framework) {}
    std::string describe(std::int32_t) const override { return "recording device"; }
    void writeDetails(BlobWriter&) const override {}
    bool readDetails(BlobReader&) override { return true; }
};

// free has nothing to do because the vector gives its memory back with the object. handle and
// address point into bytes, so bytes must not be resized while the block is in use.
struct HostBlock final : GpuBufferHandle {
    explicit HostBlock(std::uint64_t size)
        : GpuBufferHandle(&HostBlock::free, nullptr, size), bytes(size) {
        // Set here and not in the initialiser list, since the base is constructed before bytes.
        handle = address = bytes.data();
    }
    static bool free(GpuBufferHandle&) { return true; }
    std::vector<unsigned char> bytes;
};

void reportFailure(TraceTag tag) {
    TraceScope scope(tag);
    currentErrorContext().report(ErrorCode{1}, kNoDetail, module::kOpenCl, SourceLine{1}, scope);
}

class RecordingProgram final : public ShaderProgram {
public:
    RecordingProgram(RecordingBackend& backend, const ShaderDescriptor& descriptor)
        : backend_(backend), descriptor_(descriptor) {}

    bool build(GpuDevice&, const KernelSource&, std::uint64_t) override {
        // Logged before the failure check, so a refused build is listed too.
        backend_.builds.push_back(descriptor_.path);
        if (backend_.failingBuilds.count(descriptor_.path)) {
            reportFailure("RBld");
            return false;
        }
        return true;
    }

    // Parameter and buffer contents are copied into the record, but textures, buffers and the
    // device are kept as raw pointers, good only while their owners keep them alive.
    void launch(GpuDevice& device, std::int32_t gpuPixelType, const OutputRegion& region,
                OwnedMemoryRef& parameterBuffer, const void* parameters,
                std::uint64_t parameterSize, OwnedMemoryRef&,
                std::span<const TextureBinding> textures, const TextureBinding& primary,
                std::span<const BufferBinding> buffers) override {
        RecordedLaunch launch;
        launch.path = descriptor_.path;
        launch.region = region;
        launch.gpuPixelType = gpuPixelType;
        const auto* bytes = static_cast<const unsigned char*>(parameters);
        launch.block.assign(bytes, bytes + parameterSize);
        for (const TextureBinding& binding : textures) {
            RecordedTexture texture;
            texture.access = binding.access;
            if (binding.texture) {
                texture.name = binding.texture->name();
                texture.texture = binding.texture->texture().get();
            }
            launch.textures.push_back(texture);
        }
        launch.primary = primary.texture ? primary.texture->texture().get() : nullptr;
        for (const BufferBinding& binding : buffers) {
            launch.buffers.push_back(binding.memory);
            const auto* data = static_cast<const unsigned char*>(binding.memory->data());
            // Null data gives an empty snapshot, so bufferBytes and buffers keep matching indexes.
            launch.bufferBytes.emplace_back(data, data + (data ? binding.memory->size() : 0));
        }
        launch.device = &device;
        // The log holds the whole block, the device buffer only what fits: a 300-byte block and a
        // 256-byte buffer copy 256 bytes.
        const std::uint64_t n = std::min(parameterSize, parameterBuffer.size());
        device.copy(parameterBuffer, MemoryRef::host(const_cast<void*>(parameters), n), n, true);
        backend_.launches.push_back(std::move(launch));
        // The hook gets the stored entry and may change it. The reference lasts until the next
        // launch, whose push_back can move the list.
        if (backend_.afterLaunch)
            backend_.afterLaunch(backend_.launches.back());
        if (backend_.failingLaunches.count(descriptor_.path))
            reportFailure("RLau");
    }

    void release() override { ++backend_.programReleases; }

private:
    RecordingBackend& backend_;
    // Kept by reference, so the descriptor must outlive the program.
    const ShaderDescriptor& descriptor_;
};

} // namespace

RecordingDevice::RecordingDevice(DeviceKey deviceKey, std::uint64_t rowAlignment)
    : GpuDevice(deviceKey.framework),
      record_(std::make_unique<RecordingRecord>(deviceKey.framework)) {
    key = deviceKey;
    record_->key = deviceKey;
    setRowAlignment(rowAlignment);
}

std::unique_ptr<GpuBufferHandle> RecordingDevice::allocate(std::uint64_t size, std::uint32_t,
                                                           std::int32_t) {
    ++allocations;
    return std::make_unique<HostBlock>(size);
}

void RecordingDevice::copy(const MemoryRef& destination, const MemoryRef& source,
                           std::uint64_t length, bool) {
    // n receives the clamped length. The copy is done on return whatever the async argument says,
    // and memmove allows the two ranges to overlap.
    std::uint64_t n = 0;
    if (currentErrorContext().isClear() && clampCopyLength(destination, source, length, n))
        std::memmove(destination.address(), source.address(), n);
}

std::shared_ptr<RecordingDevice> makeRecordingDevice(DeviceKey key, std::uint64_t rowAlignment) {
    return std::make_shared<RecordingDevice>(key, rowAlignment);
}

bool RecordingTexture::create(GpuDevice&) {
    if (failCreate) {
        reportFailure("RTex");
        return false;
    }
    pixels.assign(totalBytes, 0);
    return true;
}

void RecordingTexture::release() {
    if (releases)
        ++*releases;
    pixels.clear();
}

void RecordingTexture::read(GpuDevice&, std::uint64_t destinationPitch,
                            const MemoryRef& destination) {
    // A negative height would turn into a huge unsigned count, so it reads no rows.
    const std::uint64_t rows = region.height > 0 ? std::uint64_t(region.height) : 0;
    for (std::uint64_t r = 0; r < rows; ++r) {
        // Stops quietly at the first row that does not fit. The source needs a full pitch per row,
        // the destination only rowBytes in its last one: three rows of 100 bytes at a destination
        // pitch of 256 need 2 * 256 + 100 = 612 bytes.
        if ((r + 1) * pitch > pixels.size() || r * destinationPitch + rowBytes > destination.size())
            break;
        std::memcpy(destination.data() + r * destinationPitch, pixels.data() + r * pitch, rowBytes);
    }
}

void RecordingTexture::update(GpuDevice&) {
    ++updates;
}

RecordingBackend::RecordingBackend(std::int32_t framework)
    : installed_(framework,
                 {[this](const ShaderDescriptor& descriptor) -> std::unique_ptr<ShaderProgram> {
                      return std::make_unique<RecordingProgram>(*this, descriptor);
                  },
                  [this]() -> std::shared_ptr<DeviceTexture> {
                      auto texture = std::make_shared<RecordingTexture>();
                      // Copied when the texture is made: changing the flag later leaves this
                      // texture as it is.
                      texture->failCreate = failTextureCreate;
                      texture->releases = &textureReleases;
                      textures.push_back(texture);
                      return texture;
                  }}) {}

void RecordingBackend::prepare(PassContext& context, ShaderTable* table, DeviceKey key,
                               std::uint64_t rowAlignment) {
    // The device comes first because the allocations below go through the context. The key is used
    // as given and has to name this back-end's framework.
    context.device = makeRecordingDevice(key, rowAlignment);
    context.shaderTable = table;
    AllocOptions options;
    options.forDeviceWithFallback();
    (void)context.allocateMemory(PassContext::kScratchBytes, context.scratch, options);
    (void)context.allocateMemory(PassContext::kProbeBufferBytes, context.probeBuffer, options);
}

} // namespace me::test
