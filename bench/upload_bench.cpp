// The upload road on PoCL at 1080p and 2160p, float textures, programs built first: the unpack
// and pack of an 8-bit frame, the region copy, the clear and a whole upload of a host frame.
// Each reports its time against two floors measured in the same run: the texture floor (a
// kernel that reads the same texels through the same image types and sampler and writes them)
// and the memory floor (the bytes the pass reads and writes, moved by a multi-threaded memcpy).
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/passes/core/opencl_shader_program.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/transfer/transfer_passes.h"
#include "gpu/passes/upload/region_copy_passes.h"
#include "gpu/passes/upload/texture_upload_queue.h"
#include "host/call_context.h"
#include "runtime/errors/error_context.h"
#include "runtime/values/vector_math.h"
#include "upload_floor.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace me {
namespace {

// PoCL's CPU device is the OpenCL device here.
[[maybe_unused]] const int kAcceptCpu = setenv("ME_OPENCL_ACCEPT_CPU", "1", 0);

// A render's context on the PoCL device with every group registered; never destroyed, so no
// program outlives PoCL.
PassContext* poclContext() {
    static PassContext* context = [] {
        auto* cache = new DeviceCache;
        cache->enumerate();
        if (cache->openClDevices.empty())
            return static_cast<PassContext*>(nullptr);
        auto* made = new PassContext;
        auto* table = new ShaderTable;
        registerPassKernels(*table, nullptr);
        made->device = cache->openClDevices.front();
        made->shaderTable = table;
        AllocOptions options;
        options.forDeviceWithFallback();
        (void)made->allocateMemory(PassContext::kScratchBytes, made->scratch, options);
        (void)made->allocateMemory(PassContext::kProbeBufferBytes, made->probeBuffer, options);
        return made;
    }();
    return context;
}

double secondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a few runs after a first one that builds what needs building.
double bestOf(const std::function<void()>& run) {
    run();
    double best = 1e30;
    for (int i = 0; i < 5; ++i)
        best = std::min(best, secondsOf(run));
    return best;
}

// Copies n bytes with one memcpy per hardware thread.
void parallelMemcpy(unsigned char* to, const unsigned char* from, std::size_t n) {
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t part = (n + threads - 1) / threads;
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads && t * part < n; ++t)
        workers.emplace_back(
            [=] { std::memcpy(to + t * part, from + t * part, std::min(part, n - t * part)); });
    for (std::thread& w : workers)
        w.join();
}

double memoryFloor(std::size_t bytesRead, std::size_t bytesWritten) {
    const std::size_t n = std::max(bytesRead, bytesWritten);
    std::vector<unsigned char> from(n, 1), to(n, 0);
    const double perByte = bestOf([&] { parallelMemcpy(to.data(), from.data(), n); }) / double(n);
    return perByte * double(bytesRead + bytesWritten) / 2.0;
}

// The texture floor over a w x h float texture.
double textureFloor(PassContext& context, TextureHandle& in, TextureHandle& out, int w, int h) {
    auto* device = dynamic_cast<OpenClDevice*>(context.device.get());
    static OpenClShaderProgram* program = [&] {
        auto* made = new OpenClShaderProgram;
        (void)made->build(*device, {"floor", bench_program::kUploadFloorCl, "floor_copy", 0}, 0);
        return made;
    }();
    PassHeader header{0.0f, w, h, 0, 0, 0, 0};
    const TextureBinding bindings[] = {{TextureBinding::kRead, &in, false},
                                       {TextureBinding::kWritten, &out, false}};
    return bestOf([&] {
        program->launch(*device, 0, {0, 0, w, h}, context.scratch, &header, sizeof header,
                        context.probeBuffer, bindings, bindings[0], {});
    });
}

struct Frame {
    explicit Frame(benchmark::State& state)
        : context(poclContext()), w(int(state.range(0))), h(int(state.range(1))) {
        if (!context) {
            state.SkipWithError("no OpenCL device");
            return;
        }
        context->outputRect = {0, 0, w, h};
        (void)source.create(*context, "source", {0, 0, w, h}, 1, 0, 0);
        (void)target.create(*context, "target", {0, 0, w, h}, 1, 0, 0);
        AllocOptions options;
        options.forDevice();
        (void)context->allocateMemory(bytes8(), buffer, options);
        textureSeconds = textureFloor(*context, source, target, w, h);
    }
    std::size_t pixels() const { return std::size_t(w) * std::size_t(h); }
    std::size_t bytes8() const { return pixels() * 4; }
    std::size_t bytes32() const { return pixels() * 16; }

    // Times the pass and sets the two ratios.
    void measure(benchmark::State& state, std::size_t read, std::size_t written,
                 const std::function<void()>& pass) {
        pass();
        for (auto _ : state)
            pass();
        if (!currentErrorContext().isClear()) {
            state.SkipWithError("the pass failed");
            currentErrorContext().clear();
            return;
        }
        const double memorySeconds = memoryFloor(read, written);
        const double passSeconds = bestOf(pass);
        state.counters["texture_floor_ms"] = textureSeconds * 1e3;
        state.counters["x_texture_floor"] = passSeconds / textureSeconds;
        state.counters["memory_floor_ms"] = memorySeconds * 1e3;
        state.counters["x_memory_floor"] = passSeconds / memorySeconds;
    }

    PassContext* context;
    int w, h;
    TextureHandle source, target;
    OwnedMemoryRef buffer;
    double textureSeconds = 0;
};

void frameSizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_UnpackBytes(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    f.measure(state, f.bytes8(), f.bytes32(), [&] {
        unpackBufferPass(*f.context, 2, f.target, {0, 0, f.w, f.h}, f.w, f.buffer);
    });
}
BENCHMARK(BM_UnpackBytes)->Apply(frameSizes);

void BM_PackBytes(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    f.measure(state, f.bytes32(), f.bytes8(), [&] {
        packTexturePass(*f.context, f.source, f.buffer, 2, f.w, {0, 0, f.w, f.h});
    });
}
BENCHMARK(BM_PackBytes)->Apply(frameSizes);

void BM_RegionCopy(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    const OutputRegion all{0, 0, f.w, f.h};
    f.measure(state, f.bytes32(), f.bytes32(), [&] {
        regionCopyPass(*f.context, f.source, f.target, all, all, true, false, false, kOne, true);
    });
}
BENCHMARK(BM_RegionCopy)->Apply(frameSizes);

void BM_Clear(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    f.measure(state, 0, f.bytes32(), [&] { clearPass(*f.context, f.target, {0, 0, f.w, f.h}); });
}
BENCHMARK(BM_Clear)->Apply(frameSizes);

// A bottom-up 8-bit host frame: two textures made, the frame copied to the device, unpacked
// and copied into place.
void BM_UploadHostFrame(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    std::vector<unsigned char> host(f.bytes8(), 0x80);
    const ImageDesc desc(pixel::kByte, 1, std::uint64_t(f.w) * 4, 0, {0, 0, f.w, f.h}, {}, 1, 0);
    f.context->frame0.bindHostMemory(desc, host.data());
    CallContext call;
    TextureHandle uploaded;
    f.measure(state, f.bytes8() * 2 + f.bytes32(), f.bytes8() + f.bytes32() * 2, [&] {
        TextureUploadQueue queue;
        queue.addFrameImage(call, *f.context, kOne, 1, 0, 0, uploaded);
        queue.run(*f.context);
    });
    f.context->frame0.release();
}
BENCHMARK(BM_UploadHostFrame)->Apply(frameSizes);

} // namespace
} // namespace me
