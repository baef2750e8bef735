/*
 * Lets the render stages run without graphics hardware and leaves behind what a test needs to
 * check them. Order is kept as short strings in an EventLog, while arguments, pixels and counts go
 * into public fields. The passes and the device can write to the same log, which makes the order
 * of binds, pushes, pops and releases visible across both. Logs are held by plain pointer, so they
 * must outlive the fakes that write to them.
 */
#pragma once

// Stand-ins for what the render road reaches outside the effect: passes that record their calls
// (and keep the overlay's CPU image), a GPU device with settable facts that logs its blocks, the
// problem reports with a settable state, and a renderer whose stages a test scripts.

#include "effects/cpu/cpu_image.h"
#include "effects/effect_instance.h"
#include "effects/render/render_context.h"
#include "effects/render/render_passes.h"
#include "effects/render/render_reporting.h"
#include "effects/render/renderer.h"
#include "gpu/backends/devices/device_record.h"
#include "gpu/backends/devices/gpu_device.h"
#include "gpu/passes/core/texture_handle.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace me::test {

using EventLog = std::vector<std::string>;

// Has a region but no pixels: create reports success, and read and update leave everything as it
// is.
class FakeTexture final : public DeviceTexture {
public:
    explicit FakeTexture(const OutputRegion& r) { region = r; }
    bool create(GpuDevice&) override { return true; }
    void release() override {}
    void read(GpuDevice&, std::uint64_t, const MemoryRef&) override {}
    void update(GpuDevice&) override {}
    std::int32_t memoryKind() const override { return 2; }
};

inline TextureHandle fakeTexture(const std::string& name, const OutputRegion& region) {
    return TextureHandle(name, std::make_shared<FakeTexture>(region));
}

// Each pass first adds its name to the log, and some also store their arguments. Tests take the
// order from the log and the details from the fields.
class RecordingPasses final : public RenderPasses {
public:
    // The texture pointers serve to tell which texture was used. They do not keep it alive, so
    // compare them but do not follow them once the handles have let go.
    struct Composite {
        const DeviceTexture* source;
        const DeviceTexture* destination;
        OutputRegion sourceRect;
        bool keepUp;
        float scale, u, v;
    };
    struct Transform {
        OutputRegion sourceRect, targetRect, region;
        bool linear, transformFlag;
        float amount;
    };
    struct Overlay {
        OutputRegion textureRect, clip;
    };

    // Logs the name too, as in "create out", and replaces what the handle held, so that later
    // stages find a texture there.
    void createTexture(RenderContext&, TextureHandle& texture, std::string name,
                       const OutputRegion& region, bool) override {
        log.push_back("create " + name);
        texture = fakeTexture(name, region);
    }
    void inputTransform(RenderContext&, TextureHandle&, TextureHandle&,
                        const OutputRegion& sourceRect, const OutputRegion& targetRect,
                        const OutputRegion& region, bool linear, bool transformFlag,
                        float amount) override {
        log.push_back("transform");
        transforms.push_back({sourceRect, targetRect, region, linear, transformFlag, amount});
    }
    void composite(RenderContext&, TextureHandle& source, TextureHandle& destination,
                   const OutputRegion& sourceRect, bool keepUp, float scale, float u,
                   float v) override {
        log.push_back("composite");
        composites.push_back(
            {source.texture().get(), destination.texture().get(), sourceRect, keepUp, scale, u, v});
    }
    // Leaves both handles alone, so a swap seen after an overlay was made by the caller.
    void overlayImage(RenderContext&, const CpuImage& image, TextureHandle&, TextureHandle&,
                      const OutputRegion& textureRect, const OutputRegion& clip) override {
        log.push_back("overlay");
        overlays.push_back({textureRect, clip});
        // The image lives only for the call: keep a copy of its pixels.
        overlayPixels.allocate(image.desc());
        // Nothing is copied if the allocation failed. Otherwise both images have the same
        // description, so totalBytes fits both.
        if (overlayPixels.hasMemory())
            std::memcpy(overlayPixels.memory().data(), image.memory().data(),
                        image.desc().totalBytes);
    }
    void drawOutput(RenderContext&, TextureHandle& texture) override {
        log.push_back("draw output");
        drawn = texture.texture().get();
    }
    // Copies the bytes out so that they can be checked after the call. The source must be readable
    // by the host for the full totalBytes.
    void uploadCpuResult(RenderContext&, const ImageBuffer& converted) override {
        log.push_back("upload");
        uploadedDesc = converted.geometry;
        const unsigned char* bytes = converted.memory.data();
        uploaded.assign(bytes, bytes + converted.geometry.totalBytes);
    }
    // Reports failure and leaves the CPU image untouched, so callers are tested on the road they
    // take without a download.
    bool downloadToCpu(RenderContext&, const ImageBuffer&, CpuImage&) override {
        log.push_back("download");
        return false;
    }
    // Point events at the log given to a FakeDevice to see pushes and pops in sequence with its
    // binds and frees.
    void pushDeviceContext(GpuDevice&) override { (events ? *events : log).push_back("push"); }
    void popDeviceContext(GpuDevice&) override { (events ? *events : log).push_back("pop"); }

    EventLog log;
    EventLog* events = nullptr; // where push and pop go, when not the log
    std::vector<Composite> composites;
    std::vector<Transform> transforms;
    std::vector<Overlay> overlays;
    CpuImage overlayPixels;
    const DeviceTexture* drawn = nullptr;
    ImageDesc uploadedDesc;
    std::vector<unsigned char> uploaded;
};

// Carries only a framework and a memory size. Its details are empty both ways: nothing is written,
// and reading succeeds without consuming anything.
class FakeRecord final : public DeviceRecord {
public:
    explicit FakeRecord(std::int32_t framework, std::uint64_t memory) : DeviceRecord(framework) {
        totalMemory = memory;
    }
    std::string describe(std::int32_t) const override { return "fake"; }
    void writeDetails(BlobWriter&) const override {}
    bool readDetails(BlobReader&) override { return true; }
};

// A device with the framework, status, key, memory and bind result a test gives it; its blocks
// are host memory and it logs their release and its own end.
class FakeDevice final : public GpuDevice {
public:
    // The log may be null, in which case nothing is recorded. The same pointer is passed on to
    // every block.
    FakeDevice(std::int32_t framework, std::uint64_t memory, EventLog* log)
        : GpuDevice(framework, PackedStatus{}), record_(framework, memory), log_(log) {}
    ~FakeDevice() override {
        if (log_)
            log_->push_back("device");
    }

    const DeviceRecord* info() const override { return &record_; }
    // The event is logged before the result is known, so a refused bind still shows up as "bind".
    // Only entering can fail; leaving returns true whatever bindResult says.
    bool synchronize(bool entering) override {
        if (log_)
            log_->push_back(entering ? "bind" : "unbind");
        return !entering || bindResult;
    }
    // Ignores everything but the size and does not return null; running out of host memory throws
    // instead.
    std::unique_ptr<GpuBufferHandle> allocate(std::uint64_t size, std::uint32_t,
                                              std::int32_t) override {
        return std::make_unique<Block>(size, log_);
    }

    bool bindResult = true;

private:
    struct Block final : GpuBufferHandle {
        Block(std::uint64_t size, EventLog* log)
            : GpuBufferHandle(&Block::free, nullptr, size), storage(size), log(log) {
            // Both point into the vector, which is not resized after construction, so they hold
            // for the life of the block.
            handle = address = storage.data();
        }
        // Only logs, for example "free 64". The bytes themselves go when the vector is destroyed
        // with the block.
        static bool free(GpuBufferHandle& block) {
            auto& self = static_cast<Block&>(block);
            if (self.log)
                self.log->push_back("free " + std::to_string(self.size));
            return true;
        }
        std::vector<std::byte> storage;
        EventLog* log;
    };

    FakeRecord record_;
    EventLog* log_;
};

// The problem reports as a state a test sets: reports are written while the state allows one,
// as the trace reporter writes them.
class FakeReporting final : public RenderReporting {
public:
    // Installs itself as the current reporter and puts the former one back at the end. Nested
    // instances must therefore end in reverse order, or a destroyed one is left installed.
    FakeReporting() : previous_(setRenderReporting(this)) {}
    ~FakeReporting() override { setRenderReporting(previous_); }

    // States 0 and 3 both count as having nothing new and both let a report be written.
    bool hasNoNewReport() override { return state == 0 || state == 3; }
    bool reportThreadErrors(CallContext*, ErrorContext&) override {
        if (state != 0 && state != 3)
            return false;
        // Blocks further reports: from state 0 the first call returns true and counts one, the
        // second returns false until the test sets the state back.
        state = 1;
        ++reports;
        return true;
    }
    void addRenderStatus(CallContext*, const StatusRecord& status) override {
        statuses.push_back(status);
    }
    ReportFacts reportFacts() override { return facts; }
    // The three counters ignore the key, so calls for different devices add up in one number.
    void noteRenderRequest(const DeviceKey&) override { ++requests; }
    void countDeviceRender(const DeviceKey&) override { ++deviceRenders; }
    void noteFailedDevice(const DeviceKey&) override { ++failedDevices; }

    int state = 0;
    int reports = 0;
    int requests = 0;
    int deviceRenders = 0;
    int failedDevices = 0;
    std::vector<StatusRecord> statuses;
    ReportFacts facts;

private:
    RenderReporting* previous_;
};

// A renderer whose host stages do nothing and find no device; tests override the stages they
// look at.
class QuietRenderer : public Renderer {
public:
    // The two null pointers are passed where the base class takes further collaborators; the owner
    // and the passes come from the test.
    QuietRenderer(EffectInstance& owner, RenderPasses& passes)
        : Renderer(owner, nullptr, nullptr, passes) {}

protected:
    // Factors of 1 leave the frame at its full size.
    std::pair<float, float> downsampleFactors(CallContext&) override { return {1.0f, 1.0f}; }
    void prepare() override {}
    void readHostFrame(CallContext&, HostFramePart&) override {}
    void selectRenderKey(CallContext&, RenderKey&) override {}
    bool wantsAllCallbacks() override { return false; }
    // Returns false without touching the device pointer or the status, so a test that needs a
    // device has to override this stage.
    bool acquireDevice(CallContext&, TraceScope&, std::shared_ptr<GpuDevice>&,
                       RenderStatus&) override {
        return false;
    }
    void readFrameGeometry(CallContext&, RenderContext&, TraceScope&) override {}
    void readOutputSettings(CallContext&, RenderContext&) override {}
    void readTiming(CallContext&, HostFramePart&, const ImageBuffer&, RenderTiming&) override {}
    void afterMemoryCheck(CallContext&, RenderContext&, RenderStatus&) override {}
    bool finish(CallContext&, RenderContext&, bool, bool, bool) override { return false; }
    bool renderDirect(CallContext&, RenderContext&) override { return false; }
    // Leaves the lock as it came, so tests built on this class get no mutual exclusion from it.
    void lockRender(ScopedLock&, CallContext&) override {}
    void renderEffect(CallContext&, RenderContext&, const OutputRegion&, ImageBuffer&,
                      std::int32_t&) override {}
};

} // namespace me::test
