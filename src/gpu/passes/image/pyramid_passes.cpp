/*
 * Turns each step of the pyramid and the scale blur into one launch: fill an argument block, list
 * the textures with the inputs first and the destination last, then execute a numbered entry over
 * a region. The second template argument of PassArguments matches the number of inputs.
 * deliverResult sits on top of these launches and decides whether a result is copied or its
 * texture handed over.
 */
#include "gpu/passes/image/pyramid_passes.h"

#include "gpu/backends/devices/sampling_modes.h"
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/image/pass_arguments.h"

namespace me {
namespace {

constexpr int kCopyEntry = 13;
constexpr int kDownsampleEntry = 30;
constexpr int kRadiusEntry = 31;
constexpr int kTexelCopyEntry = 39;
constexpr int kLevelBlendEntry = 41;

struct TexelStepBlock {
    PassHeader header;
    float texelX;
    float texelY;
};
// The header takes 28 bytes, so the two steps sit at +28 and +32; the assertion catches a field or
// padding that would change the size.
static_assert(sizeof(TexelStepBlock) == 36);

struct RadiusBlock {
    PassHeader header;
    float radius;
    float pairA[2];
    float pairB[2];
};
static_assert(sizeof(RadiusBlock) == 48);

} // namespace

void copyPass(PassContext& context, const TextureHandle& source, const TextureHandle& destination,
              const OutputRegion& region) {
    PassArguments<HeaderOnlyBlock, 1> args;
    args.setTextures({&source, &destination});
    args.execute(context, kCopyEntry, region);
}

void downsamplePass(PassContext& context, const TextureHandle& source,
                    const TextureHandle& destination, const OutputRegion& region,
                    float aspectFactor, std::int32_t srcWidth, std::int32_t srcHeight) {
    // Floats, because 960 / 540 in integers would give 1. Going from 1920 x 1080 to 960 x 540 with
    // an aspectFactor of 1, texelX is (960 / 540) / 1920 = 1 / 1080, the same step as texelY.
    const float w = float(region.width);
    const float h = float(region.height);
    PassArguments<TexelStepBlock, 1> args(
        {{}, w / h * aspectFactor / float(srcWidth), kOne / float(srcHeight)});
    args.setTextures({&source, &destination});
    args.execute(context, kDownsampleEntry, region);
}

void texelCopyPass(PassContext& context, const TextureHandle& source,
                   const TextureHandle& destination, const OutputRegion& region) {
    PassArguments<TexelStepBlock, 1> args(
        {{}, kOne / float(region.width), kOne / float(region.height)});
    args.setTextures({&source, &destination});
    args.execute(context, kTexelCopyEntry, region);
}

void levelBlendPass(PassContext& context, const TextureHandle& coarse, const TextureHandle& fine,
                    const TextureHandle& destination, const OutputRegion& region, float weight) {
    PassArguments<HeaderOnlyBlock, 2> args;
    args.setTextures({&coarse, &fine, &destination});
    // The weight travels as the last argument of execute, so the block needs no field for it.
    args.execute(context, kLevelBlendEntry, region, weight);
}

void radiusPass(PassContext& context, const TextureHandle& source, const TextureHandle& destination,
                const OutputRegion& region, float amount, const float pairA[2],
                const float pairB[2]) {
    // scaleBlur has already raised the amount to kFloor; repeating it here covers direct callers.
    // The pairs arrive as pointers, so their elements are copied one by one.
    PassArguments<RadiusBlock, 1> args(
        {{}, maxf(kFloor, amount), {pairA[0], pairA[1]}, {pairB[0], pairB[1]}});
    args.setTextures({&source, &destination});
    args.execute(context, kRadiusEntry, region);
}

// In the copy branch the destination keeps its texture and that texture's address modes. In the
// other it takes on the modes the result was created with, so callers have to create the result
// with the modes they want to end up with.
void deliverResult(PassContext& context, const TextureHandle& result, TextureHandle& destination,
                   const OutputRegion& region) {
    const auto& texture = destination.texture();
    if (texture && filterModeOf(texture->filter) == FilterMode::kLinear)
        texelCopyPass(context, result, destination, region);
    else
        destination.assign(result);
}

} // namespace me
