/*
 * Runs the module effect's kernel for one frame and returns the guides that go with it. The sample
 * count is limited first and then used for the block, the sample list and the upload, so the three
 * agree. The guides come from the same curve, timing and settings, worked out on the CPU.
 */
#include "gpu/passes/module/module_effect_pass.h"

#include "gpu/passes/core/owned_memory_ref.h"
#include "gpu/passes/core/pass_context.h"

namespace me {
namespace {

Vec4f colourOf(const std::array<float, 4>& c) {
    return {c[0], c[1], c[2], c[3]};
}

} // namespace

ModuleEffectGuides runModuleEffectPasses(PassContext& context, ShaderEntry& entry,
                                         const TextureHandle& input, const TextureHandle& output,
                                         OwnedMemoryRef& values, const OutputRegion& region,
                                         const EasingCurve& curve, const FrameTiming& timing,
                                         const ModuleEffectSettings& settings) {
    ModuleEffectPassRecord record;
    // The kernel reads every sample the block counts, so the count never passes the buffer.
    const std::int32_t n = clampSampleCount(settings.sampleCount, values.size());
    const Vec2f centre = settings.centre.centre();
    record.block.centreX = centre.x;
    record.block.centreY = centre.y;
    record.block.sampleCount = n;

    std::vector<float> samples = sampleValues(curve, timing, settings.shaping, settings.window, n);
    record.input.assign(input);
    record.output.assign(output);
    // With no samples there is nothing to upload, but the entry still runs.
    if (n > 0)
        context.copyMemory(values,
                           MemoryRef::host(samples.data(), kSampleValueBytes * std::uint64_t(n)),
                           CopyRegion{}.setAsync());
    record.values = values;

    // The accent colour is the primary one, for the last and current boxes; the derived colour is
    // the secondary, for the first box and the lines.
    ModuleEffectGuides guides =
        moduleEffectGuides(settings.centre, curve, timing, settings.shaping,
                           {colourOf(context.accentColour), colourOf(context.derivedColour)});
    entry.execute(context, &record.block, std::uint64_t(record.size), record.textures,
                  record.buffers, region, 0.0f);
    return guides;
}

} // namespace me
