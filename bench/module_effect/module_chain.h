#pragma once

// The module effect's pass stage alone on PoCL, as its PoCL tests drive it: the effect's
// parameters on the host stand-in's records, a float frame in host memory, and the stage run
// into a frame state of its own. Beside it, the frame's C++ reference with the same numbers.

#include "effects/module_effect.h"
#include "effects/render/render_context.h"
#include "host_standin.h"
#include "module_frame_reference.h"
#include "params/mouse_buttons.h"

#include <cstdint>
#include <memory>
#include <string>

namespace me::bench {

class ModuleChain {
public:
    // zoom: the zoom towards the target (second method) with the target twice the start.
    ModuleChain(std::int32_t width, std::int32_t height, bool zoom);

    // Empty when the chain is ready to run.
    const std::string& error() const { return error_; }
    // One frame's pass stage, every launch finished; false when it failed.
    bool run();
    // Samples per pixel of the effect's own kernel this frame.
    std::int32_t sampleCount();
    RenderContext& context() { return render_; }

    // The reference's numbers for this frame, and its input.
    test::ModuleFrameSettings referenceSettings();
    const test::FloatFrame& input() const { return input_; }

private:
    std::unique_ptr<CallContext> renderCall();
    standin::ParamBytes& record(EffectKey key);

    standin::Host host_;
    SettableMouseButtons buttons_;
    ModuleEffect effect_{buttons_};
    RenderContext render_;
    test::FloatFrame input_;
    std::unique_ptr<EasingCurve> curve_;
    bool zoom_;
    std::string error_;
};

// Seconds the C++ reference takes for the frame: its preparation (the pyramid, on one thread)
// and its rows spread over every hardware thread.
struct ReferenceTime {
    double prepare = 0.0;
    double rows = 0.0;
};
ReferenceTime timeReference(const test::FloatFrame& input,
                            const test::ModuleFrameSettings& settings);

} // namespace me::bench
