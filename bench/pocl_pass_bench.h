#pragma once

// Pass benchmarks on PoCL: a render context with every group registered, and each pass's time
// against two floors measured in the same run: the texture floor (a kernel that reads the same
// texels through the same image types and sampler and writes them) and the memory floor (the
// bytes the pass reads and writes, moved by a multi-threaded memcpy).
#include "gpu/backends/cache/program_cache.h"
#include "gpu/backends/cache/text_hash.h"
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/backend_factory.h"
#include "gpu/passes/core/opencl_device_texture.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/passes/core/opencl_shader_program.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "runtime/errors/error_context.h"
#include "upload_floor.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace me::bench {

// PoCL's CPU device is the OpenCL device here.
[[maybe_unused]] inline const int kAcceptCpu = setenv("ME_OPENCL_ACCEPT_CPU", "1", 0);

// A render's context on the PoCL device with every group registered; never destroyed, so no
// program outlives PoCL.
// The per-user cache names a program by its code alone, so it would hand an edited kernel's
// old binary back: programs are cached in a temporary folder per version of the sources.
inline void cacheProgramsBySource() {
    TextHash64 hash;
    for (const ShaderProgramDescriptor& program : ShaderRegistry::instance().programs())
        hash.addText(loadStoredMessage(program.source, 0));
    static const ProgramCache cache = ProgramCache::forOpenCl().setRoot(
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("me-bench-programs")
            .getChildFile(juce::String::toHexString(static_cast<juce::int64>(hash.value()))));
    installBackendFactory(kFrameworkOpenCl,
                          {[](const ShaderDescriptor&) -> std::unique_ptr<ShaderProgram> {
                               return std::make_unique<OpenClShaderProgram>(&cache);
                           },
                           [] { return std::make_shared<OpenClDeviceTexture>(); }});
}

inline PassContext* poclContext() {
    static PassContext* context = [] {
        cacheProgramsBySource();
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

inline double secondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of a few runs after a first one that builds what needs building.
inline double bestOf(const std::function<void()>& run) {
    run();
    double best = 1e30;
    for (int i = 0; i < 5; ++i)
        best = std::min(best, secondsOf(run));
    return best;
}

// Copies n bytes with one memcpy per hardware thread.
inline void parallelMemcpy(unsigned char* to, const unsigned char* from, std::size_t n) {
    const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t part = (n + threads - 1) / threads;
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads && t * part < n; ++t)
        workers.emplace_back(
            [=] { std::memcpy(to + t * part, from + t * part, std::min(part, n - t * part)); });
    for (std::thread& w : workers)
        w.join();
}

inline double memoryFloor(std::size_t bytesRead, std::size_t bytesWritten) {
    const std::size_t n = std::max(bytesRead, bytesWritten);
    std::vector<unsigned char> from(n, 1), to(n, 0);
    const double perByte = bestOf([&] { parallelMemcpy(to.data(), from.data(), n); }) / double(n);
    return perByte * double(bytesRead + bytesWritten) / 2.0;
}

// The texture floor over a w x h float texture.
inline double textureFloor(PassContext& context, TextureHandle& in, TextureHandle& out, int w,
                           int h) {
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

inline void frameSizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace me::bench
