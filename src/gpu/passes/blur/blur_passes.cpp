/*
 * Runs the blur kernels: the sample offsets are worked out on the CPU and handed to a single
 * launch. Both blurs go through blurPass and differ in the function that makes their taps, which
 * travel in the argument block; the spiral's offsets go in a device buffer instead. A blur too
 * short to matter, or a spiral without a positive radius, ends in blurCopyPass, which writes the
 * input to the output.
 */
#include "gpu/passes/blur/blur_passes.h"

#include "gpu/passes/blur/blur_taps.h"
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/image/pass_arguments.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace me {
namespace {

constexpr int kBlurCopyEntry = 1;
constexpr int kSpiralEntry = 6;

struct BlurBlock {
    PassHeader header;
    BlurTaps taps;
};
static_assert(sizeof(BlurBlock) == 328);

struct SpiralBlock {
    PassHeader header;
    float aspect;
    float radius;
    float keep;
    std::int32_t flag;
};
static_assert(sizeof(SpiralBlock) == 44);

// Taps of a geometry over a region of W x H.
using TapsOf = BlurTaps (*)(const BlurGeometry&, std::int32_t, std::int32_t);

void blurPass(PassContext& context, std::int32_t blurType, const TextureHandle& input,
              const TextureHandle& output, const OutputRegion& region, float pixelAspect,
              float value, float angle, float length, float bias, TapsOf tapsOf) {
    const auto geometry =
        blurGeometry(region.width, region.height, pixelAspect, angle, length, bias);
    // The length is tested before the blur type, so a blur of length 0 copies even for a type
    // without a kernel, while a longer one of that type leaves the output untouched.
    if (!geometry)
        return blurCopyPass(context, input, output, region, value);
    const std::optional<int> entry = entryForBlurType(blurType);
    if (!entry)
        return;
    PassArguments<BlurBlock, 1> args({{}, tapsOf(*geometry, region.width, region.height)});
    args.setTextures({&input, &output});
    args.execute(context, *entry, region, value);
}

} // namespace

void blurCopyPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                  const OutputRegion& region, float value) {
    PassArguments<HeaderOnlyBlock, 1> args;
    args.setTextures({&input, &output});
    args.execute(context, kBlurCopyEntry, region, value);
}

void directionalBlurPass(PassContext& context, std::int32_t blurType, const TextureHandle& input,
                         const TextureHandle& output, const OutputRegion& region, float pixelAspect,
                         float value, float angle, float length, float bias) {
    // Directional taps do not depend on the pixel size, so the lambda drops both dimensions to fit
    // TapsOf. It must stay without captures to convert to a function pointer.
    blurPass(context, blurType, input, output, region, pixelAspect, value, angle, length, bias,
             [](const BlurGeometry& g, std::int32_t, std::int32_t) { return directionalTaps(g); });
}

void axisBlurPass(PassContext& context, std::int32_t blurType, const TextureHandle& input,
                  const TextureHandle& output, const OutputRegion& region, float pixelAspect,
                  float value, float angle, float length, float bias) {
    blurPass(context, blurType, input, output, region, pixelAspect, value, angle, length, bias,
             axisTaps);
}

void spiralSamplePass(PassContext& context, const TextureHandle& first, const TextureHandle& second,
                      const TextureHandle& output, const OutputRegion& region, float pixelAspect,
                      float radius, float mix, bool flag) {
    // Written as a negation so that a NaN radius copies too.
    if (!(radius > 0))
        return blurCopyPass(context, first, output, region, 0);
    const float aspect = float(region.width) / float(region.height) * pixelAspect;
    // The third value is the share of the first input that is kept: a mix of 0.25 gives 0.75, and
    // a mix of 3 is clamped to 1 and gives 0.
    PassArguments<SpiralBlock, 2, 1, 1> args(
        {{}, aspect, radius * kEdge, 1 - std::clamp(mix, 0.0f, 1.0f), flag ? 1 : 0});
    const std::array<float, 256> table = spiralTable(radius, aspect);
    OwnedMemoryRef block;
    if (context.allocateMemory(sizeof table, block, AllocOptions().forDevice())) {
        const MemoryRef host = MemoryRef::host(const_cast<float*>(table.data()), sizeof table);
        // 128 pairs of floats, 1024 bytes. The table is local to this call, so the copy is not
        // marked async.
        context.copyMemory(block, host, CopyRegion().setLength(sizeof table));
        args.setBuffer(0, block);
    }
    args.setTextures({&first, &second, &output});
    args.execute(context, kSpiralEntry, region);
    block.release();
}

} // namespace me
