/*
 * Fills one parameter block with a point, six dot offsets and the accent colour, then runs a
 * single kernel from input to output. Region width and height must both be above zero, as must
 * aspectFactor, since the block holds quotients of them.
 */
#include "gpu/passes/shapes/point_centred_pass.h"

#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/image/pass_arguments.h"

namespace me {
namespace {

constexpr int kPointCentredEntry = 44;

struct PointCentredBlock {
    PassHeader header;
    float point[2];
    float texelX;
    float texelY;
    float dots[12];
    float inverseAspect;
    float colour[4];
};
static_assert(sizeof(PointCentredBlock) == 112);

} // namespace

void pointCentredPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                      const OutputRegion& region, bool flag, float aspectFactor,
                      const float point[2]) {
    const float a = float(region.width) / float(region.height) * aspectFactor;
    // The vertical step is tx * a, in which the width cancels: it equals aspectFactor * kOne /
    // height.
    const float tx = kOne / float(region.width);
    const auto& c = context.accentColour; // red, green, blue, fourth
    // The dots are six pairs; a scales the second member of the middle four. The colour is
    // reordered to blue first.
    PassArguments<PointCentredBlock, 1> args(
        {{},
         {point[0], point[1]},
         tx,
         tx * a,
         {kP5, (flag ? kOne : kC) * kP5, kP4, -(a * kRingFactor), kP3, a * kRingFactor, kP6,
          -(a * kP3), kRingFactor, a * kP3, kP1, kP2},
         kOne / a,
         {c[2], c[1], c[0], c[3]}});
    args.setTextures({&input, &output});
    args.execute(context, kPointCentredEntry, region);
}

} // namespace me
