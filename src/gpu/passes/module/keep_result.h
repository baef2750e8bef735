#pragma once

#include "gpu/passes/core/texture_handle.h"
#include "runtime/values/version.h"

namespace me {

// What the module effect keeps on the GPU from one frame to the next.
struct ModuleEffectGpuState {
    bool scaleEnabled = false;
    float scale = 1.0f;
    TextureHandle keptResult;
};

// Notes the frame's output scale, as an upload does (kShift stands for the factor of the call's
// parameter-set version), and exchanges the frame's output with the kept result: the state
// keeps this frame's output and `output` takes the previous one.
void keepResultTexture(ModuleEffectGpuState& state, Version paramVersion, TextureHandle& output,
                       float scale);

} // namespace me
