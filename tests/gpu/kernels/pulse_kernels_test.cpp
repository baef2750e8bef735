/*
 * Checks the kernels at shader-table entries 90 to 92 against formulas worked out in double
 * precision on the CPU. Each test builds patterned inputs, fills a parameter block that starts
 * with the PassHeader, and runs the kernel into an output larger than the region. A lambda then
 * recomputes each pixel of the region from the same block and inputs for expectRegion. Block
 * members and bound inputs are positional, so their order must match the kernel's.
 */
#include "gpu/passes/core/shader_table.h"
#include "kernel_run.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace me {
namespace {

constexpr int kW = 13, kH = 7;
constexpr double kTwoPi = 2 * std::numbers::pi;

using Pixel = std::array<double, 4>;

Pixel at(const test::FloatImage& image, double u, double v) {
    return test::sample(image, test::Filter::kLinear, u, v);
}

Pixel mixed(const Pixel& a, const Pixel& b, double t) {
    Pixel out{};
    for (int c = 0; c < 4; ++c)
        out[c] = a[c] + (b[c] - a[c]) * t;
    return out;
}

// Scaling x by the aspect makes equal radii circles in pixels: pixel (0, 3) of 13 x 7 gives 6/7,
// six pixels over the height.
double radius(double u, double v, double aspect) {
    return std::hypot((u - 0.5) * aspect, v - 0.5);
}

// The value goes first because KernelRun::run copies the block's first four bytes out as the float
// it hands to execute.
PassHeader header(float value = 0) {
    return {value, kW, kH, 0, 0, 0, 0};
}

TEST(PulseKernels, WaveScalesTheColourAndAddsAGlow) {
    const test::FloatImage in = test::pattern(kW, kH);
    struct {
        PassHeader header;
        float waves, b, c, glow, gain, angle, pulse;
    } block{header(0.3f), 2, 0.5f, 0.8f, 0.25f, 1.5f, 1.9f, 0.35f};
    test::KernelRun run(90);
    run.input(in, test::Filter::kLinear);
    test::expectRegion(run.run(block, kW, kH, kW + 2, kH + 1), kW, kH, 1e-5, [&](int x, int y) {
        const double u = (x + 0.5) / kW, v = (y + 0.5) / kH;
        Pixel s = at(in, u, v);
        // At the middle column u is 0.5, so m = 1.5 + 0.35 * cos(2 pi - 1.9), about 1.39.
        const double m =
            block.gain + block.pulse * std::cos(kTwoPi * block.waves * u - block.angle);
        for (int c = 0; c < 3; ++c)
            s[c] = s[c] * m + block.glow * block.pulse * s[3];
        return s;
    });
}

TEST(PulseKernels, RingBlendMixesTheInputsInRings) {
    const test::FloatImage first = test::pattern(kW, kH, 1), second = test::pattern(kW, kH, 2);
    struct {
        PassHeader header;
        float aspect, pulse, b, rings, shift;
    } block{header(), float(kW) / kH, 0.6f, 0.4f, 3, 0.2f};
    test::KernelRun run(91);
    run.input(first, test::Filter::kLinear).input(second, test::Filter::kLinear);
    test::expectRegion(run.run(block, kW, kH, kW + 1, kH + 2), kW, kH, 1e-5, [&](int x, int y) {
        const double u = (x + 0.5) / kW, v = (y + 0.5) / kH;
        // The wave spans -0.2 to 1, so the clamp flattens its troughs. The shift counts in turns,
        // being inside the 2 pi factor.
        const double t = std::clamp(
            block.b + block.pulse * std::cos(kTwoPi * (block.rings * radius(u, v, block.aspect) -
                                                       block.shift)),
            0.0, 1.0);
        return mixed(at(first, u, v), at(second, u, v), t);
    });
}

TEST(PulseKernels, RingTintTintsWhereTheThirdInputIsOpaque) {
    const test::FloatImage first = test::pattern(kW, kH, 1), second = test::pattern(kW, kH, 2),
                           third = test::pattern(kW, kH, 3);
    struct {
        PassHeader header;
        float red, green, blue, alpha, aspect, pulse, w, b, c, g, h;
    } block{header(), 0.9f, 0.2f, 0.1f, 0.7f, float(kW) / kH, 0.3f, 0.2f, 0.6f, 0.5f, 2, 0.4f};
    test::KernelRun run(92);
    run.input(first, test::Filter::kLinear)
        .input(second, test::Filter::kLinear)
        .input(third, test::Filter::kLinear);
    test::expectRegion(run.run(block, kW, kH, kW + 1, kH + 1), kW, kH, 1e-5, [&](int x, int y) {
        const double u = (x + 0.5) / kW, v = (y + 0.5) / kH;
        const Pixel base = mixed(at(first, u, v), at(second, u, v),
                                 std::clamp(double(block.w + block.pulse), 0.0, 1.0));
        // Here the phase h is in radians, outside the 2 pi factor.
        const double rings =
            block.b + block.c * std::cos(kTwoPi * block.g * radius(u, v, block.aspect) + block.h);
        const double tint = std::clamp(rings * at(third, u, v)[3], 0.0, 1.0);
        // The block holds red first, the pixels blue first.
        return mixed(base, {block.blue, block.green, block.red, block.alpha}, tint);
    });
}

} // namespace
} // namespace me
