// The primitive-list pass and the content bounds on PoCL at 1920 x 1080, pixel type 0, beside
// their floors measured in the same run: the bytes a pass must read and write moved by a
// multi-threaded memcpy (for the list: the input read and the result written; for the bounds:
// the texture read once, half a frame copy), and the texture floor, the primitive-list kernel
// over an empty list (the texture read and a texture written through the same images). Goals:
// the module effect's guides with shadows (14 primitives) within 25x the memcpy floor, 14 dots
// in a corner within 8x; the bounds of a mostly covered texture within 15x its memcpy floor and
// 1.5x the texture floor.
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/passes/bounds/content_bounds.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/draw/draw_builders.h"
#include "gpu/passes/draw/draw_guides.h"
#include "gpu/passes/draw/draw_primitive_list.h"
#include "runtime/errors/error_context.h"
#include "runtime/values/property_bag.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace me {
namespace {

[[maybe_unused]] const int kAcceptCpu = setenv("ME_OPENCL_ACCEPT_CPU", "1", 0);

constexpr OutputRegion kRegion{0, 0, 1920, 1080};
constexpr std::size_t kFrameBytes = 1920 * 1080 * 16;

// Seconds to read kFrameBytes and write as many with every core: the best of a few rounds.
double memcpyFloorSeconds() {
    static const double seconds = [] {
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        std::vector<unsigned char> from(kFrameBytes, 1), to(kFrameBytes, 0);
        double best = 1e9;
        for (int round = 0; round < 20; ++round) {
            const auto start = std::chrono::steady_clock::now();
            std::vector<std::thread> workers;
            const std::size_t chunk = (kFrameBytes + threads - 1) / threads;
            for (unsigned t = 0; t < threads; ++t)
                workers.emplace_back([&, t] {
                    const std::size_t begin = std::min(kFrameBytes, t * chunk);
                    const std::size_t end = std::min(kFrameBytes, begin + chunk);
                    std::memcpy(to.data() + begin, from.data() + begin, end - begin);
                });
            for (std::thread& w : workers)
                w.join();
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        benchmark::DoNotOptimize(to.data());
        return best;
    }();
    return seconds;
}

struct PoclPass {
    PoclPass() {
        static DeviceCache* cache = [] {
            auto* made = new DeviceCache;
            made->enumerate();
            return made;
        }();
        static ShaderTable* table = [] {
            auto* made = new ShaderTable;
            registerPassKernels(*made, nullptr);
            return made;
        }();
        if (cache->openClDevices.empty())
            return;
        context.device = cache->openClDevices.front();
        context.shaderTable = table;
        AllocOptions options;
        options.forDeviceWithFallback();
        ready =
            context.allocateMemory(PassContext::kScratchBytes, context.scratch, options) &&
            context.allocateMemory(PassContext::kProbeBufferBytes, context.probeBuffer, options) &&
            texture.create(context, "frame", kRegion, 0, 0, 0);
    }

    PassContext context;
    TextureHandle texture;
    bool ready = false;
};

// Seconds of the primitive-list kernel over an empty list: the input read and the result
// written through the same images and sampler, which is what a pass can reach on PoCL.
double textureFloorSeconds(PoclPass& pass) {
    static double seconds = 0;
    if (seconds > 0)
        return seconds;
    TextureHandle out;
    out.create(pass.context, "out", kRegion, 0, 0, 0);
    unsigned char block[kPrimitiveListBlockBytes] = {};
    const float fields[5] = {1.0f, 0.01f, 0.005f, 100.0f, 0.2f};
    std::memcpy(block + 28, fields, sizeof fields);
    OwnedMemoryRef buffer;
    pass.context.allocateMemory(64, buffer, AllocOptions().forDevice());
    const TextureBinding textures[] = {{TextureBinding::kRead, &pass.texture, false},
                                       {TextureBinding::kWritten, &out, false}};
    const BufferBinding buffers[] = {{&buffer, false}};
    double best = 1e9;
    for (int round = 0; round < 8; ++round) {
        const auto start = std::chrono::steady_clock::now();
        pass.context.shaderTable->entry(kPrimitiveListEntry)
            .execute(pass.context, block, sizeof block, textures, buffers, kRegion, 0.0f);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    seconds = best;
    return seconds;
}

// Times the pass; counters: the time in memcpy floors and in texture floors.
void runList(benchmark::State& state, const DrawList& list) {
    PoclPass pass;
    if (!pass.ready) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    PropertyBag bag;
    drawPrimitiveList(list, pass.context, true, pass.texture, bag); // builds the program
    const double textureFloor = textureFloorSeconds(pass);
    for (auto _ : state)
        drawPrimitiveList(list, pass.context, true, pass.texture, bag);
    if (!currentErrorContext().isClear())
        state.SkipWithError("the pass failed");
    const double n = static_cast<double>(state.iterations());
    const auto inverted = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["memcpyFloors"] = benchmark::Counter(memcpyFloorSeconds() * n, inverted);
    state.counters["textureFloors"] = benchmark::Counter(textureFloor * n, inverted);
}

void BM_MemcpyFloor(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(memcpyFloorSeconds());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(2 * kFrameBytes));
}
BENCHMARK(BM_MemcpyFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DrawGuidesWithShadows(benchmark::State& state) {
    DrawList list(kRegion, 1.0f, true, 0, 3.0f, true);
    const DrawColour primary{0.9f, 0.6f, 0.1f, 1.0f}, secondary{0.3f, 0.7f, 1.0f, 1.0f};
    const GuideBox first{{kB, kB}, {kOne, kOne}, 0.55f, secondary, true, "first"};
    const GuideBox last{{kB, kB}, {kOne, kOne}, 0.95f, primary, true, "last"};
    const GuideBox current{{kB, kB}, {kOne, kOne}, 0.75f, primary, false, "current"};
    addGuides(list, {0.45f, 0.55f}, first, last, secondary, true, {"a", "b", "c", "d"}, &current);
    runList(state, list);
}
BENCHMARK(BM_DrawGuidesWithShadows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawDotsInACorner(benchmark::State& state) {
    DrawList list(kRegion, 1.0f, true, 0, 3.0f, false);
    for (int i = 0; i < 14; ++i)
        addDot(list, {0.02f + 0.01f * float(i % 4), 0.03f + 0.015f * float(i / 4)},
               {1.0f, 1.0f, 1.0f, 1.0f}, "dot");
    runList(state, list);
}
BENCHMARK(BM_DrawDotsInACorner)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContentBoundsMostlyCovered(benchmark::State& state) {
    PoclPass pass;
    if (!pass.ready) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    // Cover nine tenths of the frame with an opaque box.
    DrawList box(kRegion, 1.0f, true, 0, 3.0f, false);
    addBox(box, {kB, kB}, {0.9f, 0.9f}, 1.0f, 0, {1, 1, 1, 1}, false, "cover");
    PropertyBag bag;
    drawPrimitiveList(box, pass.context, false, pass.texture, bag);
    pass.context.outputRect = kRegion;
    const double textureFloor = textureFloorSeconds(pass);
    ContentBounds bounds = textureContentBounds(pass.context, kRegion, pass.texture, 0);
    for (auto _ : state)
        bounds = textureContentBounds(pass.context, kRegion, pass.texture, 0);
    if (!currentErrorContext().isClear() || bounds.width < 1700)
        state.SkipWithError("the measurement failed");
    const double n = static_cast<double>(state.iterations());
    const auto inverted = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["memcpyFloors"] = benchmark::Counter(memcpyFloorSeconds() / 2 * n, inverted);
    state.counters["textureFloors"] = benchmark::Counter(textureFloor * n, inverted);
}
BENCHMARK(BM_ContentBoundsMostlyCovered)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace me
