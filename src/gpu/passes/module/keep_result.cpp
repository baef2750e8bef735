/*
 * Records how a frame's output is scaled, testing the passed value before kShift is resolved, and
 * swaps its handle with the kept one.
 */
#include "gpu/passes/module/keep_result.h"

#include "runtime/values/vector_math.h"

#include <utility>

namespace me {

void keepResultTexture(ModuleEffectGpuState& state, Version paramVersion, TextureHandle& output,
                       float scale) {
    state.scaleEnabled = scale != kOne;
    state.scale = scale == kShift ? versionDependentFactor(paramVersion) : scale;
    std::swap(state.keptResult, output);
}

} // namespace me
