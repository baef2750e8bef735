#pragma once

// What the module effect's pass stage makes of one frame, composed on the CPU from the
// references of the passes it runs: the scale blur, the resolution pyramid and the effect's own
// kernel. The uploaded input is the frame itself, and the guides are not drawn.

#include "gpu/passes/module/frame_timing.h"
#include "gpu/passes/module/module_effect_samples.h"
#include "runtime/values/easing_curve.h"
#include "runtime/values/vector_math.h"

#include <cstdint>
#include <vector>

namespace me::test {

// The frame's numbers as the passes take them.
struct ModuleFrameSettings {
    // The scale blur of the input before the zoom.
    bool preBlur = false;
    float preBlurAmount = 0.0f;
    const EasingCurve* curve = nullptr;
    FrameTiming timing;
    SampleShaping shaping; // gain u, exponent v, multiplier l
    Vec2f centre{0.5f, 0.5f};
    float window = 0.0f;
    std::int32_t sampleCount = 1;
    std::int32_t addressMode = 0; // of the scaled input
    float aspect = 1.0f;          // the frame's pixel aspect, as the pyramid takes it
};

// A float frame, four floats per pixel (blue, green, red, alpha, as the frame's textures hold
// them), row 0 first: the picture's bottom row.
struct FloatFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> rgba;
};

// Smooth ramps across and down, a checkerboard and an off-centre disc: every flip, swap or
// shift of the frame shows.
FloatFrame asymmetricFrame(std::int32_t width, std::int32_t height);

// Prepared once per frame: the scaled input and the sample values.
class ModuleFrameReference {
public:
    ModuleFrameReference(const FloatFrame& input, const ModuleFrameSettings& settings);

    // Rows [y0, y1) of the output into out, which holds the whole frame.
    void renderRows(std::int32_t y0, std::int32_t y1, FloatFrame& out) const;
    FloatFrame render() const;

private:
    FloatFrame scaled_;
    ModuleFrameSettings settings_;
    std::vector<float> samples_;
};

} // namespace me::test
