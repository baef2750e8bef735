/*
 * Runs the effect's pass stage on a generated float frame and times the C++ reference for a frame.
 * The constructor sets up the parameter records, prepares the device and describes the frame;
 * run(), sampleCount() and referenceSettings() then each make a new render call from those
 * records. A failed device set-up ends the constructor early with error_ set, so error() has to be
 * checked before the chain is run.
 */
#include "module_chain.h"

#include "call_contexts.h"
#include "effects/effect_param_keys.h"
#include "effects/render/frame_state.h"
#include "gpu/backends/programs/shader_registry.h"
#include "host/host_abi.h"
#include "pocl_pass_fixture.h"
#include "runtime/errors/error_context.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace me::bench {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

ModuleChain::ModuleChain(std::int32_t width, std::int32_t height, bool zoom)
    : input_(test::asymmetricFrame(width, height)), zoom_(zoom) {
    currentErrorContext().clear();
    effect_.defineParameters();
    auto setup = test::paramCommandContext(host_, abi::command::kParamSetup);
    effect_.addParametersToHost(*setup);
    setup->paramTable().applyChanges(*setup);
    if (!test::preparePoclContext(render_)) {
        error_ = "no usable OpenCL device";
        return;
    }
    effect_.ownShader().setDescriptor(&ShaderRegistry::instance().moduleEffectShader());

    // A pixel is four floats, 16 bytes, so a row of 1920 pixels takes 30720 bytes.
    const ImageDesc desc(pixel::kFloat, 1, std::uint64_t(width) * 16, 0, {0, 0, width, height}, {},
                         1, 0);
    render_.frame0.bindHostMemory(desc, input_.rgba.data());
    render_.frameRect = render_.outputRect = render_.layerRect = {0, 0, width, height};
    // A frame at full resolution, halfway through a clip of four seconds.
    render_.twiceMinDownsample = 2.0f;
    render_.timing.timeScale = 1.0;
    render_.timing.thirdTime = 4.0;
    render_.timing.firstTime = 2.0;
    if (zoom) {
        // The target follows from the start already in its record: a start of 1.5 would give a
        // target of 3.0.
        const double start =
            abi::load<double>(record(EffectKey::kZoomStart).data(), abi::param::kValue);
        abi::store<std::int32_t>(record(EffectKey::kZoomMethod).data(), abi::param::kValue, 2);
        abi::store<double>(record(EffectKey::kZoomTarget).data(), abi::param::kValue, 2.0 * start);
    }
}

standin::ParamBytes& ModuleChain::record(EffectKey key) {
    return host_.params().at(std::size_t(effect_.params().indexOf(effectKey(key))));
}

std::unique_ptr<CallContext> ModuleChain::renderCall() {
    auto call = test::paramCommandContext(host_, abi::command::kRender);
    effect_.prepareCall(*call);
    return call;
}

bool ModuleChain::run() {
    // The return value is worked out before the locals are destroyed, so the error context is read
    // while this scope still stands.
    const ErrorScope errors{PendingError::kDrop};
    FrameState frame;
    auto call = renderCall();
    effect_.renderPasses(*call, render_, frame);
    return currentErrorContext().isClear();
}

std::int32_t ModuleChain::sampleCount() {
    auto call = renderCall();
    return effect_.readFrame(*call, render_).chainMargin;
}

// As the PoCL tests compose the reference for these parameters.
test::ModuleFrameSettings ModuleChain::referenceSettings() {
    auto call = renderCall();
    // curve_ owns the curve and the settings carry a bare pointer to it, good until the next
    // referenceSettings() call or the end of this chain.
    curve_ = effect_.selectedCurve(*call);
    test::ModuleFrameSettings s;
    s.curve = curve_.get();
    s.timing = {4.0f, 0.5f};
    s.shaping = {false, false, 1.0f, 0.0f, 4.0f};
    if (zoom_) {
        s.shaping.exponent = 1.0f;
        s.shaping.multiplier = 1.0f;
    }
    s.addressMode = 3;
    return s;
}

ReferenceTime timeReference(const test::FloatFrame& input,
                            const test::ModuleFrameSettings& settings) {
    ReferenceTime time;
    auto start = std::chrono::steady_clock::now();
    const test::ModuleFrameReference reference(input, settings);
    time.prepare = secondsSince(start);

    test::FloatFrame out{input.width, input.height, std::vector<float>(input.rgba.size())};
    // One band of rows a thread: each call of the reference copies its scaled input.
    const std::int32_t threads = std::int32_t(std::max(1u, std::thread::hardware_concurrency()));
    // Rounded up so that the bands cover every row: 1080 rows on 16 threads give 68 a band, and
    // the last one stops at row 1080 with 60. The thread count is at least 1 because
    // hardware_concurrency may return 0.
    const std::int32_t band = (input.height + threads - 1) / threads;
    start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    // Each worker takes its own copy of y0, which the loop goes on changing, and is handed a
    // separate range of rows.
    for (std::int32_t y0 = 0; y0 < input.height; y0 += band)
        workers.emplace_back(
            [&, y0] { reference.renderRows(y0, std::min(input.height, y0 + band), out); });
    for (std::thread& worker : workers)
        worker.join();
    // Read after the joins, so the time includes starting the threads and waiting for the slowest
    // band.
    time.rows = secondsSince(start);
    return time;
}

} // namespace me::bench
