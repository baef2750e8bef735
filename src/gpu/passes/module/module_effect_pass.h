#pragma once

#include "gpu/backends/devices/memory_ref.h"
#include "gpu/backends/devices/output_region.h"
#include "gpu/passes/core/shader_bindings.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/module/module_effect_guides.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace me {

class OwnedMemoryRef;
struct PassContext;

// The parameter block of the module effect's kernel.
struct ModuleEffectBlock {
    PassHeader header{};
    float centreX = 0;
    float centreY = 0;
    std::int32_t sampleCount = 0;
};
static_assert(sizeof(ModuleEffectBlock) == 40);
static_assert(offsetof(ModuleEffectBlock, centreX) == 28);
static_assert(offsetof(ModuleEffectBlock, centreY) == 32);
static_assert(offsetof(ModuleEffectBlock, sampleCount) == 36);

// The pass's own copies of its arguments and the bindings that point at them: the input read,
// the output written, the value buffer; all required.
struct ModuleEffectPassRecord {
    ModuleEffectPassRecord() = default;
    ModuleEffectPassRecord(const ModuleEffectPassRecord&) = delete;
    ModuleEffectPassRecord& operator=(const ModuleEffectPassRecord&) = delete;

    ModuleEffectBlock block;
    std::int32_t size = sizeof(ModuleEffectBlock);
    TextureHandle input;
    TextureHandle output;
    MemoryRef values; // views the caller's buffer, never owns it
    std::array<TextureBinding, 2> textures{
        {{TextureBinding::kRead, &input, false}, {TextureBinding::kWritten, &output, false}}};
    std::array<BufferBinding, 1> buffers{{{&values, false}}};
};

// What the effect's parameters give the pass for one frame.
struct ModuleEffectSettings {
    SampleShaping shaping;
    ModuleEffectCentre centre;
    float window = 0;             // a
    std::int32_t sampleCount = 0; // n, before it is clamped to the value buffer
};

// Fills the value buffer with the frame's sample values (as many as it holds), runs the
// module effect's own entry from input to output over the region and returns the guides to
// draw over the frame. Failures land in the calling thread's error context.
ModuleEffectGuides runModuleEffectPasses(PassContext& context, ShaderEntry& entry,
                                         const TextureHandle& input, const TextureHandle& output,
                                         OwnedMemoryRef& values, const OutputRegion& region,
                                         const EasingCurve& curve, const FrameTiming& timing,
                                         const ModuleEffectSettings& settings);

} // namespace me
