#pragma once

#include "effects/render/host_render_input.h"
#include "effects/render/render_status.h"
#include "gpu/passes/core/pass_context.h"

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace me {

class ParamKey;
class RenderPasses;
struct EffectDescriptor;

// The host's time record of a render, in units of the time scale.
struct RenderTiming {
    std::uint8_t flag = 1;
    double timeScale = 0.0; // units per second
    double firstTime = 0.0;
    double secondTime = 0.0;
    double thirdTime = 0.0;
    std::string name; // traced as "RP"
};

// The device a render ran on, as the render counts file it: letter and index.
struct RenderKey {
    char kind = '?';
    std::int32_t index = 0;
    friend auto operator<=>(const RenderKey&, const RenderKey&) = default;
};

// Host records of the frame and the host handles the render releases when it ends.
struct HostFramePart {
    HostRenderInput input;
    std::vector<std::function<void()>> releases;

    void releaseAll();
};

// The key of an extra input layer in the render context's map: equal for equal parameter keys.
std::int64_t inputMapKey(const ParamKey& key);

// One render request, from the host's call to the frame it gets back.
struct RenderContext : PassContext {
    RenderContext() = default;
    ~RenderContext() { tearDown(); }

    // Releases what the render holds, device memory while the device is still held. Safe to
    // call again.
    void tearDown();
    // The device blocks go before the device and before a CUDA context is popped.
    void releaseDeviceBlocks();

    const EffectDescriptor* descriptor = nullptr;
    RenderTiming timing;
    std::int32_t resultMode = 0; // 2: the effect produced a CPU result
    std::uint8_t allCallbacks = 0;
    RenderKey renderKey;
    RenderStatus status;
    HostFramePart hostFrame;
    // The passes of this render; the renderer sets it.
    RenderPasses* passes = nullptr;

    static constexpr std::int32_t kCpuResult = 2;
};

} // namespace me
