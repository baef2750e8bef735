/*
 * Works out where the blur and spiral kernels sample. For a blur, blurGeometry gives a direction
 * and 15 signed positions along it; directionalTaps uses them as they are, and axisTaps snaps them
 * to the pixels of one image axis. The functions depend on their arguments alone, and the offsets
 * are fractions of the image size, not pixels.
 */
#include "gpu/passes/blur/blur_taps.h"

#include "gpu/passes/core/pass_constants.h"

#include <cmath>

namespace me {

std::optional<BlurGeometry> blurGeometry(std::int32_t width, std::int32_t height, float pixelAspect,
                                         float angle, float length, float bias) {
    const float t = length * kD;
    if (!(std::fabs(t) > kMinBlurLength))
        return std::nullopt;
    BlurGeometry g;
    // Comes to pi minus the angle in radians: 0 degrees gives cs = -1 and a vertical blur, 90
    // gives sn = 1 and a horizontal one.
    const float theta = -((angle / kBlurAngleDivisor) * 2 * kAngleSpan - kAngleSpan);
    g.cs = std::cos(theta);
    g.sn = std::sin(theta);
    g.dirX = -g.sn * kB / ((float(width) / float(height)) * pixelAspect);
    g.dirY = g.cs * kB;
    const float v = bias * kTap[7];
    for (int k = 0; k < 15; ++k) {
        const int i = k - 7;
        // Mirrors the table about the centre tap. Without bias the positions run from -t at k = 0
        // through 0 at k = 7 to t at k = 14; a bias of 1 shifts them to 0 to 2t.
        const float c = i >= 0 ? kTap[i] : -kTap[-i];
        g.position[std::size_t(k)] = (v + c) * t;
    }
    return g;
}

BlurTaps directionalTaps(const BlurGeometry& g) {
    BlurTaps taps;
    for (std::size_t k = 0; k < 15; ++k) {
        taps.tap[2 * k] = taps.next[2 * k] = g.position[k] * g.dirX;
        taps.tap[2 * k + 1] = taps.next[2 * k + 1] = g.position[k] * g.dirY;
    }
    return taps;
}

BlurTaps axisTaps(const BlurGeometry& g, std::int32_t width, std::int32_t height) {
    const float ax = std::fabs(g.cs) < std::fabs(g.sn) ? 1.0f : 0.0f;
    const float ay = std::fabs(g.sn) <= std::fabs(g.cs) ? 1.0f : 0.0f;
    const float px = ax / float(width);
    const float py = ay / float(height);
    BlurTaps taps;
    for (std::size_t k = 0; k < 15; ++k) {
        float ox = g.position[k] * g.dirX * ax;
        float oy = g.position[k] * g.dirY * ay;
        // The step of the axis not taken is 0 and its quotient not a number: left out.
        float weight = 0;
        for (const float q : {std::fabs(std::fmod(ox, px) / px), std::fabs(std::fmod(oy, py) / py)})
            if (!std::isnan(q))
                weight = std::max(weight, q);
        taps.weight[k] = std::clamp(weight, 0.0f, 1.0f);
        // An offset of 2.3 pixels already has its 0.3 in the weight and is now cut to 2; after the
        // cut no remainder would be left to measure. fmod keeps the sign, so -2.3 becomes -2.
        if (px != 0)
            ox -= std::fmod(ox, px);
        if (py != 0)
            oy -= std::fmod(oy, py);
        // The sign follows the tap's index, not its offset; the centre tap is its own neighbour.
        const float side = k < 7 ? 1.0f : k == 7 ? 0.0f : -1.0f;
        taps.tap[2 * k] = ox;
        taps.tap[2 * k + 1] = oy;
        taps.next[2 * k] = ox + side * px;
        taps.next[2 * k + 1] = oy + side * py;
    }
    return taps;
}

std::optional<int> entryForBlurType(std::int32_t blurType) {
    constexpr int kEntries[] = {0, 2, 4, 5, 3};
    if (blurType < 0 || blurType >= std::int32_t(std::size(kEntries)))
        return std::nullopt;
    return kEntries[blurType];
}

std::array<float, 256> spiralTable(float radius, float aspect) {
    const float cs = std::cos(kSpiralStep), sn = std::sin(kSpiralStep);
    const float xs = aspect * kB;
    float x = radius, y = radius / std::sqrt(kSpiralStart), r = 1;
    std::array<float, 256> table{};
    for (std::size_t n = 0; n < 128; ++n) {
        // r runs 2, 2.5, 2.9, so the factors r - 1 start at 1, 1.5, 1.9 and grow ever more slowly.
        // The turn comes before the write, so the first offset is already one step round.
        r += 1 / r;
        const float turnedX = x * cs + y * sn;
        y = y * cs - x * sn;
        x = turnedX;
        table[2 * n] = (r - 1) * x * xs;
        table[2 * n + 1] = (r - 1) * y;
    }
    return table;
}

} // namespace me
