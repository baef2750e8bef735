// The module effect's own pass on PoCL at 1920x1080 and 3840x2160, float textures, beside the
// texture floor measured in the same run: a trivial kernel that reads the same texels through
// the same image type and sampler and writes its output, once per launch. The pass reads n
// samples per pixel, so its goal is 1.5x n texture floors or less.
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/module/module_effect_pass.h"
#include "runtime/errors/error_context.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace me {
namespace {

// PoCL's CPU device is the OpenCL device here; built programs go to a scratch cache.
[[maybe_unused]] const int kAcceptCpu = setenv("ME_OPENCL_ACCEPT_CPU", "1", 0);
[[maybe_unused]] const int kScratchData =
    setenv("XDG_DATA_HOME", (std::filesystem::temp_directory_path() / "me-bench").c_str(), 0);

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
    write_imagef(out, (int2)(x, y), read_imagef(in, in_sampler, p));
}
)";

const ShaderDescriptor& floorShader() {
    static const std::vector<std::uint8_t> source = [] {
        std::vector<std::uint8_t> bytes;
        appendStoredRecord(bytes, 0, kFloorSource, 1);
        return bytes;
    }();
    static const ShaderProgramDescriptor program(0x726c6642, {source.data(), source.size()}, {});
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

} // namespace
} // namespace me
