// The module effect on PoCL at 1920x1080 and 3840x2160, each goal a ratio against a floor
// measured in the same run.
// - Its own pass, float textures, beside the texture floor: a trivial kernel that reads the same
//   texels through the same image type and sampler and writes its output, once per launch. The
//   pass reads n samples per pixel, so its goal is 1.5x n texture floors or less.
// - The whole frame through the built plug-in and the render callback, against its pass stage
//   alone (the chain), the chain's texture and memory floors, and the frame's C++ reference.
// - The first frame of a fresh effect-host with and without the compiled-program cache.
#include "effects/effect_param_keys.h"
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/module/module_effect_pass.h"
#include "module_effect/first_frame.h"
#include "module_effect/launch_recorder.h"
#include "module_effect/module_chain.h"
#include "module_effect/plugin_frames.h"
#include "pocl_pass_bench.h"
#include "runtime/errors/error_context.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace me {
namespace {

// PoCL's CPU device is the OpenCL device here; built programs go to a scratch cache.
[[maybe_unused]] const int kAcceptCpu = setenv("ME_OPENCL_ACCEPT_CPU", "1", 0);
[[maybe_unused]] const int kScratchData =
    setenv("XDG_DATA_HOME", (std::filesystem::temp_directory_path() / "me-bench").c_str(), 0);

// value 0: filtered at the pixels' centres, as the effect's own pass samples; else texel for
// texel, as passes that copy read.
constexpr const char* kFloorSource = R"(
typedef struct { float value; int width; int height; } FloorParams;
__kernel void textureFloor(__read_only image2d_t in, sampler_t in_sampler,
                           __write_only image2d_t out, __global uchar* values_block,
                           ulong values_offset, __global const FloorParams* params) {
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= params->width || y >= params->height)
        return;
    const float2 p = (float2)((x + 0.5f) / params->width, (y + 0.5f) / params->height);
    write_imagef(out, (int2)(x, y),
                 params->value == 0.0f ? read_imagef(in, in_sampler, p)
                                       : read_imagef(in, (int2)(x, y)));
}
)";

const ShaderDescriptor& floorShader() {
    static const std::vector<std::uint8_t> source = [] {
        std::vector<std::uint8_t> bytes;
        appendStoredRecord(bytes, 0, kFloorSource, 1);
        return bytes;
    }();
    // A code of its own: the program cache names a program by its code alone.
    static const ShaderProgramDescriptor program(0x726c6644, {source.data(), source.size()}, {});
    static const ShaderDescriptor shader(program, "textureFloor", "textureFloor",
                                         LaunchShape::kArea, 0);
    return shader;
}

class Curve final : public EasingCurve {
public:
    float valueAt(float t, std::int32_t) const override { return t; }
};

// A PoCL render with an input, an output and a value buffer of the frame's size.
struct Frame {
    explicit Frame(const benchmark::State& state)
        : region{0, 0, std::int32_t(state.range(0)), std::int32_t(state.range(1))} {
        static DeviceCache* cache = [] {
            auto* made = new DeviceCache;
            made->enumerate();
            return made;
        }();
        if (cache->openClDevices.empty())
            return;
        context.device = cache->openClDevices.front();
        AllocOptions options;
        options.forDeviceWithFallback();
        ready =
            context.allocateMemory(PassContext::kScratchBytes, context.scratch, options) &&
            context.allocateMemory(PassContext::kProbeBufferBytes, context.probeBuffer, options) &&
            context.allocateMemory(16384, values, options) &&
            input.create(context, "in", region, 1, 0, 0) &&
            output.create(context, "out", region, 0, 0, 0);
    }

    PassContext context;
    OutputRegion region;
    TextureHandle input, output;
    OwnedMemoryRef values;
    bool ready = false;
};

void frameSizes(benchmark::internal::Benchmark* b) {
    for (const std::int64_t samples : {1, 16})
        b->Args({1920, 1080, samples})->Args({3840, 2160, samples});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_TextureFloor(benchmark::State& state) {
    Frame frame(state);
    if (!frame.ready) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    ShaderEntry entry;
    entry.setDescriptor(&floorShader());
    const TextureBinding textures[] = {{TextureBinding::kRead, &frame.input, false},
                                       {TextureBinding::kWritten, &frame.output, false}};
    const BufferBinding buffers[] = {{&frame.values, false}};
    PassHeader block{};
    entry.execute(frame.context, &block, sizeof block, textures, buffers, frame.region, 0);
    for (auto _ : state)
        entry.execute(frame.context, &block, sizeof block, textures, buffers, frame.region, 0);
    if (!currentErrorContext().isClear())
        state.SkipWithError("the floor kernel failed");
}
BENCHMARK(BM_TextureFloor)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Sample values spread over [1, 2^0.5]: every read lands inside the picture.
void BM_ModuleEffectPass(benchmark::State& state) {
    Frame frame(state);
    if (!frame.ready) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    ShaderEntry entry;
    entry.setDescriptor(&ShaderRegistry::instance().moduleEffectShader());
    const Curve curve;
    ModuleEffectSettings settings;
    settings.shaping = {.gain = 1.0f, .exponent = 1.0f, .multiplier = 0.5f};
    settings.centre.pair = {0.5f, 0.5f};
    settings.window = 1.0f;
    settings.sampleCount = std::int32_t(state.range(2));
    const auto run = [&] {
        return runModuleEffectPasses(frame.context, entry, frame.input, frame.output, frame.values,
                                     frame.region, curve, {1.0f, 0.5f}, settings);
    };
    (void)run(); // builds the program
    for (auto _ : state)
        benchmark::DoNotOptimize(run());
    if (!currentErrorContext().isClear())
        state.SkipWithError("the pass failed");
}
BENCHMARK(BM_ModuleEffectPass)->Apply(frameSizes);

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.empty()      ? 0.0
           : values.size() % 2 ? values[mid]
                               : (values[mid - 1] + values[mid]) / 2.0;
}

// The texture floor over a w x h float texture, one read a texel: filtered at the pixels'
// centres, or texel for texel.
double textureFloorSeconds(PassContext& context, std::int32_t w, std::int32_t h, bool filtered) {
    TextureHandle in, out;
    OwnedMemoryRef values;
    const OutputRegion region{0, 0, w, h};
    if (!context.allocateMemory(16384, values, AllocOptions().forDeviceWithFallback()) ||
        !in.create(context, "in", region, filtered ? 1 : 0, 0, 0) ||
        !out.create(context, "out", region, 0, 0, 0))
        return 0.0;
    ShaderEntry entry;
    entry.setDescriptor(&floorShader());
    const TextureBinding textures[] = {{TextureBinding::kRead, &in, false},
                                       {TextureBinding::kWritten, &out, false}};
    const BufferBinding buffers[] = {{&values, false}};
    PassHeader block{};
    block.value = filtered ? 0.0f : 1.0f;
    const double seconds = bench::bestOf(
        [&] { entry.execute(context, &block, sizeof block, textures, buffers, region, 0); });
    const bool ran = currentErrorContext().isClear();
    currentErrorContext().clear();
    return ran ? seconds : 0.0;
}

// Seconds a byte takes to move (read and written once) with every hardware thread copying.
double memorySecondsPerByte() {
    static const double perByte = [] {
        constexpr std::size_t kBytes = std::size_t(256) << 20;
        std::vector<unsigned char> from(kBytes, 1), to(kBytes, 0);
        return bench::bestOf([&] { bench::parallelMemcpy(to.data(), from.data(), kBytes); }) /
               double(2 * kBytes);
    }();
    return perByte;
}

// Launches against their floors: the effect's own kernel reads its samples a pixel, filtered at
// any position, every other launch one texel a pixel of its output, texel for texel (the lower
// floor, as the launches do not tell how they read). Launches are rounded up to whole work groups;
// the floor covers the frame's pixels only.
struct Floors {
    double texture = 0.0, memory = 0.0, bytes = 0.0;
    std::string list;
};

Floors floorsOf(PassContext& context, const std::vector<bench::Launch>& launches,
                std::int32_t samples, std::size_t width, std::size_t height) {
    const std::string ownKernel = ShaderRegistry::instance().moduleEffectShader().entryName;
    std::map<std::tuple<std::size_t, std::size_t, bool>, double> floors;
    Floors out;
    char line[160];
    for (const bench::Launch& launch : launches) {
        const std::size_t w = std::min(width, launch.width), h = std::min(height, launch.height);
        const bool own = launch.kernel == ownKernel;
        auto [at, made] = floors.try_emplace({w, h, own});
        if (made)
            at->second = textureFloorSeconds(context, std::int32_t(w), std::int32_t(h), own);
        const double reads = own ? samples : 1;
        out.texture += at->second * reads;
        out.memory += double(launch.boundBytes) * memorySecondsPerByte();
        out.bytes += double(launch.boundBytes);
        std::snprintf(line, sizeof line, "%s %zux%zu %.1f ms (floor %.1f); ", launch.kernel.c_str(),
                      w, h, launch.seconds * 1e3, at->second * reads * 1e3);
        out.list += line;
    }
    return out;
}

double kernelSeconds(const std::vector<bench::Launch>& launches) {
    double sum = 0.0;
    for (const bench::Launch& launch : launches)
        sum += launch.seconds;
    return sum;
}

using Case = std::vector<std::int64_t>; // width, height, zoom

Case caseOf(const benchmark::State& state) {
    return {state.range(0), state.range(1), state.range(2)};
}

// Each case's best frame: its time, its kernels' and its launches.
struct FrameFigures {
    double seconds = 0.0, kernels = 0.0;
    std::vector<bench::Launch> launches;
};
std::map<Case, FrameFigures>& frameFigures() {
    static std::map<Case, FrameFigures> figures;
    return figures;
}

void frameCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"w", "h", "zoom"});
    for (const std::int64_t zoom : {0, 1})
        b->Args({1920, 1080, zoom})->Args({3840, 2160, zoom});
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Whole frames through the plug-in; frame time is the render call, which returns with the frame
// finished in the host's buffer, and its kernel time the sum of the frame's launches. The frames
// run first: the plug-in's host stand-in goes before the chain's comes, and the chain's effect,
// once set up, would share the plug-in's device list in the process.
void BM_Frame(benchmark::State& state) {
    const auto w = std::int32_t(state.range(0)), h = std::int32_t(state.range(1));
    const bool zoom = state.range(2) != 0;
    if (!bench::launchRecorderLoaded()) {
        state.SkipWithError("the launch recorder did not load");
        return;
    }
    bench::PluginFrames frames(w, h, zoom);
    if (!frames.error().empty() || frames.renderFrame() < 0) { // the first builds the programs
        state.SkipWithError(frames.error().c_str());
        return;
    }
    std::string ignored;
    const std::string picture = "me-bench-frame-" + std::to_string(w) + (zoom ? "-zoom" : "");
    (void)standin::writePng((std::filesystem::temp_directory_path() / (picture + ".png")).string(),
                            frames.picture(), ignored);
    // The best frame against the floors, which are best runs too; the overhead of each frame
    // against its own launches, the median of them.
    std::vector<double> overheads;
    FrameFigures& figures = frameFigures()[caseOf(state)];
    figures.seconds = figures.kernels = 1e30;
    for (auto _ : state) {
        bench::LaunchRecording recording;
        const double run = frames.renderFrame();
        const std::vector<bench::Launch> launches = recording.finish();
        if (run < 0) {
            state.SkipWithError(frames.error().c_str());
            return;
        }
        state.SetIterationTime(run);
        const double kernels = kernelSeconds(launches);
        overheads.push_back((run - kernels) / run);
        if (run < figures.seconds) {
            figures.seconds = run;
            figures.kernels = kernels;
            figures.launches = launches;
        }
    }
    state.counters["frame_ms"] = figures.seconds * 1e3;
    state.counters["kernels_ms"] = figures.kernels * 1e3;
    state.counters["host_overhead"] = median(overheads);
    state.counters["launches"] = double(figures.launches.size());
}
BENCHMARK(BM_Frame)->Apply(frameCases)->Iterations(10);

// The frame's launches against their texture and memory floors and the frame's C++ reference,
// and the pass stage alone (the chain, as the PoCL tests run it over a float frame in host
// memory).
void BM_FrameFloors(benchmark::State& state) {
    bench::PluginFrames::release();
    bench::ModuleChain chain(std::int32_t(state.range(0)), std::int32_t(state.range(1)),
                             state.range(2) != 0);
    if (!chain.error().empty() || !chain.run()) {
        state.SkipWithError(chain.error().empty() ? "the chain failed" : chain.error().c_str());
        return;
    }
    const auto frame = frameFigures().find(caseOf(state));
    if (frame == frameFigures().end() || frame->second.launches.empty()) {
        state.SkipWithError("run BM_Frame with it: the floors are of the frame's launches");
        return;
    }
    std::vector<double> seconds, kernels;
    for (auto _ : state) {
        bench::LaunchRecording recording;
        const double run = bench::secondsOf([&] { (void)chain.run(); });
        kernels.push_back(kernelSeconds(recording.finish()));
        state.SetIterationTime(run);
        seconds.push_back(run);
    }
    const Floors floors = floorsOf(chain.context(), frame->second.launches, chain.sampleCount(),
                                   std::size_t(state.range(0)), std::size_t(state.range(1)));
    const bench::ReferenceTime reference =
        bench::timeReference(chain.input(), chain.referenceSettings());
    const double referenceSeconds = reference.prepare + reference.rows;

    // The best frame's kernel time is the chain's.
    const double kernelsTime = frame->second.kernels;
    state.counters["kernels_ms"] = kernelsTime * 1e3;
    state.counters["texture_floor_ms"] = floors.texture * 1e3;
    state.counters["memory_floor_ms"] = floors.memory * 1e3;
    state.counters["bytes_mb"] = floors.bytes / 1e6;
    state.counters["reference_ms"] = referenceSeconds * 1e3;
    state.counters["reference_rows_ms"] = reference.rows * 1e3;
    state.counters["x_texture_floor"] = kernelsTime / floors.texture;
    state.counters["x_memory_floor"] = kernelsTime / floors.memory;
    state.counters["x_reference"] = kernelsTime / referenceSeconds;
    state.counters["stage_ms"] = *std::min_element(seconds.begin(), seconds.end()) * 1e3;
    state.counters["stage_kernels_ms"] = *std::min_element(kernels.begin(), kernels.end()) * 1e3;
    state.SetLabel(floors.list);
}
BENCHMARK(BM_FrameFloors)->Apply(frameCases)->Iterations(5);

// A fresh effect-host's first frame against the median of the rest (the overhead), with an
// empty program cache and with one an earlier run filled; the goal is cached <= 25% of uncached.
void BM_FirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        const bench::ScratchFolder empty, filled;
        const bench::ClipTiming uncached = bench::timeFirstFrame(empty.path, 1920, 1080);
        (void)bench::timeFirstFrame(filled.path, 1920, 1080);
        const bench::ClipTiming cached = bench::timeFirstFrame(filled.path, 1920, 1080);
        if (uncached.firstMs < 0 || cached.firstMs < 0) {
            state.SkipWithError((uncached.error + cached.error).c_str());
            return;
        }
        state.SetIterationTime((uncached.firstMs + cached.firstMs) / 1e3);
        const double without = uncached.firstMs - uncached.medianMs;
        const double with = cached.firstMs - cached.medianMs;
        state.counters["uncached_first_ms"] = uncached.firstMs;
        state.counters["uncached_median_ms"] = uncached.medianMs;
        state.counters["cached_first_ms"] = cached.firstMs;
        state.counters["cached_median_ms"] = cached.medianMs;
        state.counters["uncached_overhead_ms"] = without;
        state.counters["cached_overhead_ms"] = with;
        state.counters["x_uncached"] = with / without;
    }
}
BENCHMARK(BM_FirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace me
