// The blur passes on PoCL at 1920 x 1080 over float textures read through a linear sampler,
// each beside floors measured in the same run: "textureFloor", a kernel that makes the same
// reads through the same image and sampler and only sums them; "memoryFloor", a multi-threaded
// memcpy of the bytes a pass reads and writes; "cppLoop", a multi-threaded C++ loop computing
// the same 15-tap mean from memory. Counters are the pass's time over each floor; goals: a blur
// within 1.5x its texture floor, the two-axis blur within 6.5x one axis pass, the copy
// fallback within 1.5x a copy's texture floor.
#include "bench_texture_floor.h"
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/passes/blur/blur_passes.h"
#include "gpu/passes/blur/blur_taps.h"
#include "gpu/passes/blur/two_axis_blur.h"
#include "gpu/passes/core/opencl_shader_program.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace me {
namespace {

[[maybe_unused]] const int kAcceptCpu = setenv("ME_OPENCL_ACCEPT_CPU", "1", 0);

constexpr int kW = 1920, kH = 1080;
constexpr OutputRegion kRegion{0, 0, kW, kH};
constexpr float kAngle = 30, kLength = 0.02f;

// One context for the process, its textures filled once; programs are built on first use.
struct Bench {
    Bench() {
        cache.enumerate();
        if (cache.openClDevices.empty())
            return;
        device = std::dynamic_pointer_cast<OpenClDevice>(cache.openClDevices.front());
        registerPassKernels(table, nullptr);
        context.device = device;
        context.shaderTable = &table;
        AllocOptions options;
        options.forDeviceWithFallback();
        ready =
            context.allocateMemory(PassContext::kScratchBytes, context.scratch, options) &&
            context.allocateMemory(PassContext::kProbeBufferBytes, context.probeBuffer, options) &&
            source.create(context, "S", kRegion, 1, 0, 0) &&
            scratch.create(context, "T", kRegion, 1, 0, 0) &&
            destination.create(context, "D", kRegion, 1, 0, 0);
    }

    // Seconds per call of the body, the best of a few rounds after one warm-up call.
    static double seconds(const std::function<void()>& body) {
        body();
        double best = 1e9;
        for (int round = 0; round < 5; ++round) {
            const auto start = std::chrono::steady_clock::now();
            body();
            best = std::min(
                best,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }

    double textureFloor(const char* kernel, const BlurTaps& taps) {
        OpenClShaderProgram program;
        if (!program.build(*device, benchFloorKernel(kernel), 0))
            return 0;
        struct {
            PassHeader header;
            BlurTaps taps;
        } block{{0, kW, kH, 0, 0, 0, 0}, taps};
        const TextureBinding bindings[] = {{TextureBinding::kRead, &source, false},
                                           {TextureBinding::kWritten, &destination, false}};
        const double s = seconds([&] {
            program.launch(*device, 0, kRegion, context.scratch, &block, sizeof block,
                           context.probeBuffer, bindings, bindings[0], {});
        });
        program.release();
        return s;
    }

    DeviceCache cache;
    std::shared_ptr<OpenClDevice> device;
    ShaderTable table;
    PassContext context;
    TextureHandle source, scratch, destination;
    bool ready = false;
};

Bench& bench() {
    static Bench* shared = new Bench; // programs stay until the process ends
    return *shared;
}

void parallelRows(const std::function<void(int, int)>& rows) {
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(rows, kH * t / threads, kH * (t + 1) / threads);
    for (auto& thread : pool)
        thread.join();
}

// A multi-threaded memcpy of one float frame: the bytes a one-input pass reads and writes.
double memoryFloor() {
    static const double floor = [] {
        const std::size_t row = std::size_t(kW) * 16;
        std::vector<unsigned char> in(row * kH, 1), out(row * kH);
        return Bench::seconds([&] {
            parallelRows([&](int first, int last) {
                std::memcpy(out.data() + row * std::size_t(first),
                            in.data() + row * std::size_t(first), row * std::size_t(last - first));
            });
        });
    }();
    return floor;
}

// The 15-tap box mean of bilinear reads from memory, clamped to the edge.
double cppLoop(const BlurTaps& taps) {
    std::vector<float> in(std::size_t(kW) * kH * 4, 0.5f), out(in.size());
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, kW - 1);
        y = std::clamp(y, 0, kH - 1);
        return &in[4 * (std::size_t(y) * kW + std::size_t(x))];
    };
    return Bench::seconds([&] {
        parallelRows([&](int first, int last) {
            for (int y = first; y < last; ++y)
                for (int x = 0; x < kW; ++x) {
                    float sum[4] = {};
                    for (std::size_t k = 0; k < 15; ++k) {
                        const float fx = (x + 0.5f) + taps.tap[2 * k] * kW - 0.5f;
                        const float fy = (y + 0.5f) + taps.tap[2 * k + 1] * kH - 0.5f;
                        const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
                        const float a = fx - float(x0), b = fy - float(y0);
                        const float *p00 = texel(x0, y0), *p10 = texel(x0 + 1, y0),
                                    *p01 = texel(x0, y0 + 1), *p11 = texel(x0 + 1, y0 + 1);
                        for (int c = 0; c < 4; ++c)
                            sum[c] += (1 - a) * (1 - b) * p00[c] + a * (1 - b) * p10[c] +
                                      (1 - a) * b * p01[c] + a * b * p11[c];
                    }
                    float* o = &out[4 * (std::size_t(y) * kW + std::size_t(x))];
                    for (int c = 0; c < 4; ++c)
                        o[c] = sum[c] / 15;
                }
        });
    });
}

void report(benchmark::State& state, double seconds, double textureFloor, double goal) {
    state.counters["textureFloor"] = seconds / textureFloor;
    state.counters["memoryFloor"] = seconds / memoryFloor();
    state.counters["goal"] = goal;
}

void runPass(benchmark::State& state, const std::function<void()>& pass, double floor, double goal,
             double cppSeconds) {
    Bench& b = bench();
    if (!b.ready) {
        state.SkipWithError("no usable OpenCL device");
        return;
    }
    double total = 0;
    pass(); // builds the program
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        pass();
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        total += s;
    }
    const double perCall = total / double(state.iterations());
    report(state, perCall, floor, goal);
    if (cppSeconds > 0)
        state.counters["cppLoop"] = perCall / cppSeconds;
}

const BlurGeometry& geometry() {
    static const BlurGeometry g = *blurGeometry(kW, kH, 1, kAngle, kLength, 0);
    return g;
}

void BM_DirectionalBlur(benchmark::State& state) {
    Bench& b = bench();
    const BlurTaps taps = directionalTaps(geometry());
    const double floor = b.ready ? b.textureFloor("floorTaps", taps) : 1;
    runPass(
        state,
        [&] {
            directionalBlurPass(b.context, 0, b.source, b.destination, kRegion, 1, 0, kAngle,
                                kLength, 0);
        },
        floor, 1.5, cppLoop(taps));
}
BENCHMARK(BM_DirectionalBlur)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_AxisBlur(benchmark::State& state) {
    Bench& b = bench();
    const double floor =
        b.ready ? b.textureFloor("floorTapPairs", axisTaps(geometry(), kW, kH)) : 1;
    runPass(
        state,
        [&] {
            axisBlurPass(b.context, 0, b.source, b.destination, kRegion, 1, 0, kAngle, kLength, 0);
        },
        floor, 1.5, 0);
}
BENCHMARK(BM_AxisBlur)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The goal is against one axis pass: "textureFloor" here is the time of one axisBlurPass.
void BM_TwoAxisBlur(benchmark::State& state) {
    Bench& b = bench();
    const double onePass = b.ready ? Bench::seconds([&] {
        axisBlurPass(b.context, 0, b.source, b.destination, kRegion, 1, 0, kAngle, kLength, 0);
    })
                                   : 1;
    runPass(
        state,
        [&] {
            twoAxisBlur({b.context, 0, b.source, b.scratch, b.destination, kRegion, 1}, kLength,
                        kLength, false);
        },
        onePass, 6.5, 0);
}
BENCHMARK(BM_TwoAxisBlur)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CopyFallback(benchmark::State& state) {
    Bench& b = bench();
    const double floor = b.ready ? b.textureFloor("floorCopy", {}) : 1;
    runPass(
        state,
        [&] {
            directionalBlurPass(b.context, 0, b.source, b.destination, kRegion, 1, 0, kAngle, 0, 0);
        },
        floor, 1.5, 0);
}
BENCHMARK(BM_CopyFallback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
} // namespace me
