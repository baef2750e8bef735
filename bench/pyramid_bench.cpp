// The resolution pyramid, the scale blur and their five passes on PoCL with float textures,
// each beside two floors measured in the same run: the texture floor (floorTaps reading as many
// texels per pixel through the same image type and sampler, over the same regions) and the
// memory floor (the bytes the launches must read and write at the multi-threaded memcpy
// bandwidth). Goals: every pass within 1.5x its texture floor, the pyramid and the scale blur
// within 1.5x the sum of their launches' texture floors.
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/passes/core/opencl_shader_program.h"
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/image/pyramid.h"
#include "gpu/passes/image/pyramid_passes.h"
#include "pyramid_floor.h"
#include "runtime/errors/error_context.h"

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

[[maybe_unused]] const int kAcceptCpu = setenv("ME_OPENCL_ACCEPT_CPU", "1", 0);

using Clock = std::chrono::steady_clock;
constexpr double kTexelBytes = 16; // pixel type 0

// Seconds per call of f, over enough calls to take about a quarter of a second.
double secondsPerCall(const std::function<void()>& f) {
    f(); // warm: programs built, caches filled
    int calls = 0;
    const auto start = Clock::now();
    std::chrono::duration<double> spent{};
    while (spent.count() < 0.25 || calls < 3) {
        f();
        ++calls;
        spent = Clock::now() - start;
    }
    return spent.count() / calls;
}

// Bytes per second of memcpy on every hardware thread, each copying its share of 256 MiB.
double memcpyBandwidth() {
    static const double bandwidth = [] {
        const std::size_t bytes = std::size_t(256) << 20;
        std::vector<unsigned char> from(bytes, 1), to(bytes);
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        const auto copyAll = [&] {
            std::vector<std::thread> workers;
            const std::size_t share = bytes / threads;
            for (unsigned t = 0; t < threads; ++t)
                workers.emplace_back(
                    [&, t] { std::memcpy(to.data() + t * share, from.data() + t * share, share); });
            for (std::thread& w : workers)
                w.join();
        };
        return double(bytes) / secondsPerCall(copyAll);
    }();
    return bandwidth;
}

struct FloorBlock {
    PassHeader header;
    std::int32_t taps;
    float stepX;
    float stepY;
};

// One launch as the floors see it: its region, how many texels it reads per pixel, its
// (largest) input and how many texels its inputs hold.
struct Launch {
    OutputRegion region;
    int taps;
    OutputRegion input;
    double texelsRead;
    std::int32_t filter; // of the inputs
};

double area(const OutputRegion& r) {
    return double(r.width) * double(r.height);
}
Launch launch(const OutputRegion& region, int taps, const OutputRegion& input,
              std::int32_t filter = 0) {
    return {region, taps, input, area(input), filter};
}

class Bench {
public:
    static Bench* instance() {
        static Bench* bench = [] {
            auto* made = new Bench; // kept for the process, like the device
            return made->ready_ ? made : nullptr;
        }();
        return bench;
    }

    PassContext& context() { return context_; }

    TextureHandle texture(const OutputRegion& region, std::int32_t filter, std::int32_t address) {
        TextureHandle handle;
        (void)handle.create(context_, "bench", region, filter, address, address);
        return handle;
    }

    // The texture floor of the launches: floorTaps over each one's region, from a source of
    // its input's size, summed.
    double textureFloor(const std::vector<Launch>& launches) {
        double seconds = 0;
        for (const Launch& l : launches) {
            TextureHandle in = texture(l.input, l.filter, 2);
            TextureHandle out = texture(l.region, 0, 2);
            seconds += secondsPerCall([&] { runFloor(in, out, l.region, l.taps); });
        }
        return seconds;
    }

    static double memoryFloor(const std::vector<Launch>& launches) {
        double bytes = 0;
        for (const Launch& l : launches)
            bytes += (l.texelsRead + double(l.region.width) * l.region.height) * kTexelBytes;
        return bytes / memcpyBandwidth();
    }

private:
    Bench() {
        cache_.enumerate();
        if (cache_.openClDevices.empty())
            return;
        device_ = std::dynamic_pointer_cast<OpenClDevice>(cache_.openClDevices.front());
        if (!device_ || !device_->usable())
            return;
        registerPassKernels(table_, nullptr);
        context_.device = device_;
        context_.shaderTable = &table_;
        AllocOptions options;
        options.forDeviceWithFallback();
        ready_ = context_.allocateMemory(PassContext::kScratchBytes, context_.scratch, options) &&
                 context_.allocateMemory(PassContext::kProbeBufferBytes, context_.probeBuffer,
                                         options) &&
                 floor_.build(*device_,
                              {"pyramid_floor", bench_program::kPyramidFloorCl, "floorTaps", 0}, 0);
    }

    void runFloor(const TextureHandle& in, const TextureHandle& out, const OutputRegion& region,
                  int taps) {
        TextureHandle input = in, output = out;
        const TextureBinding bindings[] = {{TextureBinding::kRead, &input, false},
                                           {TextureBinding::kWritten, &output, false}};
        FloorBlock block{{0, region.width, region.height, 0, 0, 0, 0},
                         taps,
                         0.5f / float(region.width),
                         0.5f / float(region.height)};
        floor_.launch(*device_, 0, region, context_.scratch, &block, sizeof block,
                      context_.probeBuffer, bindings, bindings[0], {});
    }

    DeviceCache cache_;
    std::shared_ptr<OpenClDevice> device_;
    ShaderTable table_;
    PassContext context_;
    OpenClShaderProgram floor_;
    bool ready_ = false;
};

OutputRegion frame(const benchmark::State& state) {
    return {0, 0, std::int32_t(state.range(0)), std::int32_t(state.range(1))};
}

// Times the call and reports it against both floors of its launches.
void measure(benchmark::State& state, Bench& bench, const std::function<void()>& call,
             const std::vector<Launch>& launches) {
    const double textureFloor = bench.textureFloor(launches);
    const double memoryFloor = Bench::memoryFloor(launches);
    call();
    double spent = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        call();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        spent += seconds;
        state.SetIterationTime(seconds);
    }
    const double perCall = spent / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["xTextureFloor"] = perCall / textureFloor;
    state.counters["xMemoryFloor"] = perCall / memoryFloor;
    state.counters["textureFloorMs"] = textureFloor * 1e3;
    state.counters["memoryFloorMs"] = memoryFloor * 1e3;
    if (!currentErrorContext().isClear())
        state.SkipWithError("a launch failed");
}

// Runs the body on the process's bench; skips without a device.
void withBench(benchmark::State& state, const std::function<void(Bench&)>& body) {
    if (Bench* bench = Bench::instance())
        body(*bench);
    else
        state.SkipWithError("no OpenCL device");
}

// The launches of pyramidPass at a scale below kOne, as it makes them.
std::vector<Launch> pyramidLaunches(const OutputRegion& r, float scale) {
    std::vector<Launch> launches{launch(r, 1, r)};
    OutputRegion current{0, 0, r.width, r.height}, previous = current;
    for (int i = 1; i < pyramidLevelCount(scale); ++i) {
        const OutputRegion half{0, 0, current.width / 2, current.height / 2};
        previous = current;
        if (half.width >= 4 && half.height >= 4) {
            launches.push_back(launch(half, 4, current));
            current = half;
        } else {
            launches.push_back(launch(current, 1, current));
        }
    }
    launches.push_back(launch(current, 1, current));
    launches.push_back(launch(previous, 1, previous));
    Launch blend = launch(r, 2, previous, 1);
    blend.texelsRead += area(current);
    launches.push_back(blend);
    return launches;
}

const float kCentre[2] = {kB, kB};
const float kNone[2] = {0, 0};

void BM_CopyPass(benchmark::State& state) {
    withBench(state, [&](Bench& bench) {
        const OutputRegion r = frame(state);
        TextureHandle in = bench.texture(r, 0, 2), out = bench.texture(r, 0, 2);
        measure(state, bench, [&] { copyPass(bench.context(), in, out, r); }, {launch(r, 1, r)});
    });
}

void BM_DownsamplePass(benchmark::State& state) {
    withBench(state, [&](Bench& bench) {
        const OutputRegion r = frame(state);
        const OutputRegion half{0, 0, r.width / 2, r.height / 2};
        TextureHandle in = bench.texture(r, 0, 2), out = bench.texture(half, 0, 2);
        measure(state, bench,
                [&] { downsamplePass(bench.context(), in, out, half, 1.0f, r.width, r.height); },
                {launch(half, 4, r)});
    });
}

void BM_TexelCopyPass(benchmark::State& state) {
    withBench(state, [&](Bench& bench) {
        const OutputRegion r = frame(state);
        TextureHandle in = bench.texture(r, 0, 2), out = bench.texture(r, 1, 2);
        measure(state, bench, [&] { texelCopyPass(bench.context(), in, out, r); },
                {launch(r, 1, r)});
    });
}

void BM_LevelBlendPass(benchmark::State& state) {
    withBench(state, [&](Bench& bench) {
        const OutputRegion r = frame(state);
        const OutputRegion half{0, 0, r.width / 2, r.height / 2};
        TextureHandle coarse = bench.texture(half, 1, 2), fine = bench.texture(r, 1, 2),
                      out = bench.texture(r, 0, 2);
        Launch blend = launch(r, 2, r, 1);
        blend.texelsRead += area(half);
        measure(state, bench, [&] { levelBlendPass(bench.context(), coarse, fine, out, r, 0.5f); },
                {blend});
    });
}

void BM_RadiusPass(benchmark::State& state) {
    withBench(state, [&](Bench& bench) {
        const OutputRegion r = frame(state);
        TextureHandle in = bench.texture(r, 1, 3), out = bench.texture(r, 0, 2);
        measure(state, bench,
                [&] { radiusPass(bench.context(), in, out, r, 0.5f, kCentre, kNone); },
                {launch(r, 16, r, 1)});
    });
}

void BM_PyramidPass(benchmark::State& state) {
    withBench(state, [&](Bench& bench) {
        const OutputRegion r = frame(state);
        const float scale = float(state.range(2)) / 100.0f;
        TextureHandle in = bench.texture(r, 0, 2), out = bench.texture(r, 0, 2);
        measure(
            state, bench,
            [&] {
                TextureHandle destination = out;
                pyramidPass(bench.context(), in, destination, r, 1.0f, scale, 2, 2);
            },
            pyramidLaunches(r, scale));
    });
}

void BM_ScaleBlur(benchmark::State& state) {
    withBench(state, [&](Bench& bench) {
        const OutputRegion r = frame(state);
        TextureHandle in = bench.texture(r, 0, 2);
        std::vector<Launch> launches = pyramidLaunches(r, 0.5f);
        launches.push_back(launch(r, 1, r));     // the pyramid's result into a linear texture
        launches.push_back(launch(r, 16, r, 1)); // the blur
        measure(
            state, bench,
            [&] {
                TextureHandle texture = in;
                scaleBlur(bench.context(), texture, r, 1.0f, 0.5f, kCentre, kNone);
            },
            launches);
    });
}

void frames(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseManualTime();
}
void scales(benchmark::internal::Benchmark* b) {
    for (const int scale : {75, 30, 10})
        for (const auto& [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
            b->Args({w, h, scale});
    b->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_CopyPass)->Apply(frames);
BENCHMARK(BM_DownsamplePass)->Apply(frames);
BENCHMARK(BM_TexelCopyPass)->Apply(frames);
BENCHMARK(BM_LevelBlendPass)->Apply(frames);
BENCHMARK(BM_RadiusPass)->Apply(frames);
BENCHMARK(BM_PyramidPass)->Apply(scales);
BENCHMARK(BM_ScaleBlur)->Apply(frames);

} // namespace
} // namespace me
