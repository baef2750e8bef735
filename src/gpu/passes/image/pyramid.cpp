/*
 * Softens a picture by halving it a few times and blending the last two copies, with an optional
 * radius pass over the outcome. The requested scale sets both the number of levels and the blend
 * weight, so the two functions that derive them have to work from the same thresholds. Work goes
 * on in intermediate textures, and deliverResult hands the last one to the caller. scaleBlur
 * chains the pyramid and the radius pass in place on one texture.
 */
#include "gpu/passes/image/pyramid.h"

#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/image/pass_arguments.h"
#include "gpu/passes/image/pyramid_passes.h"

namespace me {
namespace {

// Levels are read by nearest texel while built and linearly once enlarged for the blend.
constexpr std::int32_t kNearest = 0;
constexpr std::int32_t kLinear = 1;
constexpr std::int32_t kMirrored = 2;
constexpr std::int32_t kBorder = 3;
// A level is never narrower or lower than this; a smaller one is a same-size copy instead.
constexpr int kSmallestLevel = 4;

// The fallback stands in when the handle holds no texture, so the caller gets a region in either
// case.
OutputRegion regionOf(const TextureHandle& handle, const OutputRegion& fallback) {
    return handle.texture() ? handle.texture()->region : fallback;
}

// A level copied into a texture that filters linearly, so that the blend enlarges it smoothly.
void makeLinear(PassContext& context, TextureHandle& level, TextureHandle& linear, const char* name,
                const OutputRegion& whenEmpty) {
    const OutputRegion region = regionOf(level, whenEmpty);
    createIntermediate(context, linear, name, region, kLinear, kMirrored, kMirrored);
    texelCopyPass(context, level, linear, region);
    level.releaseTexture();
}

} // namespace

// The thresholds are tested from the deepest level count down, so a lower scale gives more levels
// and each later test knows the earlier bounds were not undercut.
int pyramidLevelCount(float scale) {
    if (scale < kLevel5Below)
        return 5;
    if (scale < kLevel4Below)
        return 4;
    return scale < kB ? 3 : 2;
}

float pyramidBlendWeight(float scale) {
    float t = 0;
    // Each case measures from the lower bound of its own range, so t starts at 0 there. At exactly
    // kB there are two levels and t is 0, which leaves the halved copy; just below kB that copy
    // becomes the finer one of the pair.
    switch (pyramidLevelCount(scale)) {
    case 2:
        t = (scale - kB) * 2.0f;
        break;
    case 3:
        t = (scale - kLevel4Below) * kD;
        break;
    case 4:
        t = (scale - kLevel5Below) * kWeight4;
        break;
    default:
        // This range has no threshold below it, so the scale is first raised to kPyramidFloor to
        // keep the difference from going negative.
        t = (maxf(kPyramidFloor, scale) - kPyramidFloor) * kWeight5;
        break;
    }
    return clampf(smoothStep(0.0f, kSmoothEdge, t), 0.0f, kOne);
}

void pyramidPass(PassContext& context, const TextureHandle& source, TextureHandle& destination,
                 const OutputRegion& region, float aspectFactor, float scale,
                 std::int32_t addressModeX, std::int32_t addressModeY) {
    if (scale >= kOne) {
        copyPass(context, source, destination, region);
        return;
    }
    // Ping-pong between two levels: the one last written and the one before it.
    TextureHandle levels[2];
    int current = 0;
    createIntermediate(context, levels[current], "pyramidBase", region, kNearest, kMirrored,
                       kMirrored);
    copyPass(context, source, levels[current], region);

    const int levelCount = pyramidLevelCount(scale);
    int u = 1; // the current level's divisor
    for (int i = 1; i < levelCount; ++i) {
        // From the third level on, this handle held the level two steps back, which is no longer
        // needed; the base itself is replaced this way when i is 2.
        TextureHandle& next = levels[current ^ 1];
        const OutputRegion halved{0, 0, region.width / (2 * u), region.height / (2 * u)};
        if (halved.width >= kSmallestLevel && halved.height >= kSmallestLevel) {
            createIntermediate(context, next, "pyramidLevel", halved, kNearest, kMirrored,
                               kMirrored);
            downsamplePass(context, levels[current], next, halved, aspectFactor, region.width / u,
                           region.height / u);
            u *= 2;
        } else {
            // u stays as it is, because the size does not change. A 10 x 10 region gives 5 x 5;
            // the next halving would be 10 / 4 = 2, below kSmallestLevel, so the 5 x 5 level is
            // copied.
            const OutputRegion same{0, 0, region.width / u, region.height / u};
            createIntermediate(context, next, "pyramidLevel", same, kNearest, kMirrored, kMirrored);
            copyPass(context, levels[current], next, same);
        }
        current ^= 1;
    }

    TextureHandle coarse, fine;
    // current is the level written last, hence the coarser one. For 1920 x 1080 and three levels
    // it is 480 x 270, and the other is 960 x 540.
    makeLinear(context, levels[current], coarse, "pyramidCoarse", region);
    makeLinear(context, levels[current ^ 1], fine, "pyramidFine", region);
    TextureHandle result;
    createIntermediate(context, result, "pyramidResult", region, kNearest, addressModeX,
                       addressModeY);
    levelBlendPass(context, coarse, fine, result, region, pyramidBlendWeight(scale));
    deliverResult(context, result, destination, region);
}

void scaleBlur(PassContext& context, TextureHandle& texture, const OutputRegion& region,
               float aspectFactor, float amount, const float pairA[2], const float pairB[2]) {
    const float radius = maxf(kFloor, amount);
    TextureHandle softened;
    createIntermediate(context, softened, "blurSoftened", region, kLinear, kBorder, kBorder);
    pyramidPass(context, texture, softened, region, aspectFactor, radius, kBorder, kBorder);
    // The result is created with the texture's own address modes because deliverResult may point
    // the caller's handle at it.
    const auto& own = texture.texture();
    TextureHandle blurred;
    createIntermediate(context, blurred, "blurResult", region, kNearest,
                       own ? own->addressModeX : 0, own ? own->addressModeY : 0);
    radiusPass(context, softened, blurred, region, radius, pairA, pairB);
    softened.releaseTexture();
    deliverResult(context, blurred, texture, region);
}

void scaleBlurIfEnabled(PassContext& context, TextureHandle& texture, const OutputRegion& region,
                        float aspectFactor, ScaleBlurSetting setting) {
    if (!setting.enabled || setting.amount == kOne)
        return;
    const float centre[2] = {kB, kB};
    // The pass works about the sum of both pairs, so a zero second pair leaves the centre where it
    // is.
    const float none[2] = {0.0f, 0.0f};
    scaleBlur(context, texture, region, aspectFactor, setting.amount, centre, none);
}

} // namespace me
