/*
 * Builds a blur over two axes from single-axis passes, three to an axis, by choosing which texture
 * each pass reads and writes. Three of the public functions give sequence a pass, angles and
 * biases; the in-place one has its own routes. On each route a pass writes a different texture
 * from the one it reads, and the last pass writes the destination, so the three textures must be
 * distinct.
 */
#include "gpu/passes/blur/two_axis_blur.h"

#include "gpu/passes/blur/blur_passes.h"
#include "gpu/passes/core/pass_constants.h"

#include <array>
#include <cmath>

namespace me {
namespace {

using Pass = void (*)(PassContext&, std::int32_t, const TextureHandle&, const TextureHandle&,
                      const OutputRegion&, float, float, float, float, float);

struct Axis {
    float angle;
    float radius;
    float bias;
};

// The three lengths of one axis, in order.
using Factors = std::array<float, 3>;
// Multiplied by the axis radius: a radius of 8 falls as 8, 8 * kB, 2 and rises as 2, 8 * kB, 8.
constexpr Factors kFalling = {kPassFactorA, kB, kPassFactorC};
constexpr Factors kRising = {kPassFactorC, kB, kPassFactorA};

// Three passes along one axis through the given textures: hops[0] to hops[1], hops[1] to
// hops[2], hops[2] to hops[3].
void runAxis(const TwoAxisBlur& blur, Pass pass, const Axis& axis, const Factors& factors,
             const std::array<const TextureHandle*, 4>& hops) {
    for (std::size_t i = 0; i < 3; ++i)
        pass(blur.context, blur.blurType, *hops[i], *hops[i + 1], blur.region, blur.pixelAspect, 0,
             axis.angle, axis.radius * factors[i], axis.bias);
}

// The first axis runs in the economical order unless radius1 >= 0 and radius2 = 0 leaves only
// it; otherwise it runs unless its radius is 0 (and radius2 is not negative or NaN).
bool onlyFirstAxis(float radius1, float radius2) {
    return radius1 >= 0 && radius2 == 0;
}
// With radius1 = -1 and radius2 = 0 both axes run, the second only copying. With both 0,
// onlyFirstAxis is asked first and three copies carry the source to the destination.
bool firstAxisNeeded(float radius1, float radius2) {
    return radius1 != 0 || !(radius2 >= 0);
}

void sequence(const TwoAxisBlur& blur, Pass pass, const Axis& first, const Axis& second,
              bool economical) {
    const TextureHandle* s = &blur.source;
    const TextureHandle* t = &blur.scratch;
    const TextureHandle* d = &blur.destination;
    // The full order does not look at the radii: an axis of radius 0 still takes its three passes,
    // which become copies. The first axis ends in the scratch texture so that the second can end
    // in the destination.
    if (!economical) {
        runAxis(blur, pass, first, kFalling, {s, t, d, t});
        runAxis(blur, pass, second, kFalling, {t, d, t, d});
    } else if (onlyFirstAxis(first.radius, second.radius)) {
        runAxis(blur, pass, first, kRising, {s, d, t, d});
    } else {
        // Without the first axis the second reads the source directly; its writes go to the
        // destination, the scratch and the destination again.
        const TextureHandle* reading = s;
        if (firstAxisNeeded(first.radius, second.radius)) {
            runAxis(blur, pass, first, kRising, {s, t, d, t});
            reading = t;
        }
        runAxis(blur, pass, second, kRising, {reading, d, t, d});
    }
}

} // namespace

void twoAxisBlur(const TwoAxisBlur& blur, float radius1, float radius2, bool economical) {
    sequence(blur, axisBlurPass, {kCrossAngle, radius1, 0}, {0, radius2, 0}, economical);
}

void rotatedTwoAxisBlur(const TwoAxisBlur& blur, float radius1, float radius2, float angle,
                        bool economical) {
    // Not axisBlurPass, which would pull a slanted angle onto the nearer image axis.
    sequence(blur, directionalBlurPass, {angle, radius1, 0}, {angle + kCrossAngle, radius2, 0},
             economical);
}

void twoAxisBlurWithBias(const TwoAxisBlur& blur, float radius1, float radius2, float bias1,
                         float bias2, bool economical) {
    sequence(blur, axisBlurPass, {kCrossAngle, radius1, bias1}, {0, radius2, bias2}, economical);
}

void twoAxisBlurInPlace(const TwoAxisBlur& blur, float radius1, float radius2, bool economical) {
    const TextureHandle* s = &blur.source;
    const TextureHandle* t = &blur.scratch;
    const TextureHandle* d = &blur.destination;
    const Axis first{kCrossAngle, radius1, 0};
    const Axis second{0, radius2, 0};
    if (!economical) {
        // The source takes the part the destination has in sequence, so the destination is written
        // just once, by the last pass.
        runAxis(blur, axisBlurPass, first, kFalling, {s, t, s, t});
        runAxis(blur, axisBlurPass, second, kFalling, {t, s, t, d});
    } else if (onlyFirstAxis(radius1, radius2)) {
        runAxis(blur, axisBlurPass, first, kRising, {s, t, s, d});
    } else if (firstAxisNeeded(radius1, radius2)) {
        runAxis(blur, axisBlurPass, first, kRising, {s, t, s, t});
        runAxis(blur, axisBlurPass, second, kRising, {t, s, t, d});
    } else {
        runAxis(blur, axisBlurPass, second, kRising, {s, t, s, d});
    }
}

} // namespace me
