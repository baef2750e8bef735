/*
 * Checks the blur, copy and spiral kernels, chosen by entry number, against slow references
 * computed in double precision on the CPU. Each test fills a parameter block whose byte layout
 * matches what the kernel reads, runs the kernel over a small image and compares pixel by pixel
 * within a tolerance. The references sample the input through the same test::sample helper at
 * normalised coordinates, so a kernel has to agree on pixel centres, filtering and weights alike.
 */
#include "kernel_run.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace me {
namespace {

// Seven fields of four bytes, 28 in all. It opens the larger blocks and is passed alone to the
// copy kernel, so a change here moves every offset asserted below.
struct Header {
    float value = 0;
    std::int32_t width = 0, height = 0, effectFlag = 0, passIndex = 0, pixelX = 0, pixelY = 0;
};

// Offsets are stored as x, y pairs, two floats for each of the 15 taps. With the header's 28
// bytes, next starts at 28 + 120 = 148, weight at 268, and the block ends at 268 + 60 = 328.
struct BlurBlock {
    Header header;
    float tap[30];
    float next[30];
    float weight[15];
};
static_assert(sizeof(BlurBlock) == 328 && offsetof(BlurBlock, next) == 148 &&
              offsetof(BlurBlock, weight) == 268);

struct SpiralBlock {
    Header header;
    float aspect, radius, keep;
    std::int32_t flag;
};
static_assert(sizeof(SpiralBlock) == 44);

// Width and height differ, so a kernel or reference that swaps them cannot pass unnoticed.
constexpr int kW = 13, kH = 7;

// Tap weights of the variants by entry, over i = k - 7.
double tapWeight(int entry, int i) {
    switch (entry) {
    case 0:
        return 1;
    case 2:
        return 8 - std::abs(i);
    case 4:
        return std::exp(-double(i * i) / (2 * 3.5 * 3.5));
    case 5:
        return 1 + std::cos(i * std::numbers::pi / 8);
    case 3:
        return 1 + std::abs(i);
    }
    // Entries without weights, such as the copy at 1, end here. They must not reach blurReference,
    // where the total would be 0 and the division meaningless.
    return 0;
}

std::array<double, 4> blurReference(const test::FloatImage& in, const BlurBlock& b, int entry,
                                    int x, int y) {
    // Half a pixel is added to hit pixel centres: x = 0 of 13 gives u = 0.5 / 13, about 0.038.
    const double u = (x + 0.5) / kW, v = (y + 0.5) / kH;
    std::array<double, 4> sum{};
    double total = 0;
    for (int k = 0; k < 15; ++k) {
        const auto near =
            test::sample(in, test::Filter::kLinear, u + b.tap[2 * k], v + b.tap[2 * k + 1]);
        const auto far =
            test::sample(in, test::Filter::kLinear, u + b.next[2 * k], v + b.next[2 * k + 1]);
        const double c = tapWeight(entry, k - 7);
        for (int ch = 0; ch < 4; ++ch)
            sum[ch] += c * (near[ch] + (far[ch] - near[ch]) * b.weight[k]);
        total += c;
    }
    // The weights do not add up to 1 by themselves: entry 0 sums to 15 and entry 2 to 8 + 2 * (1 +
    // ... + 7) = 64.
    for (double& s : sum)
        s /= total;
    return sum;
}

// Uneven taps in both directions, neighbours one pixel on and weights across [0, 1].
BlurBlock unevenBlock() {
    BlurBlock b{};
    b.header.width = kW;
    b.header.height = kH;
    for (int k = 0; k < 15; ++k) {
        // Runs from -7 to 7, so the first tap lies 2.59 pixels to the left and 1.47 down the rows,
        // between pixel centres, where filtering matters. Its weight is 0, that of the last tap 1.
        const int i = k - 7;
        b.tap[2 * k] = 0.37f * i / kW;
        b.tap[2 * k + 1] = -0.21f * i / kH;
        b.next[2 * k] = b.tap[2 * k] + 1.0f / kW;
        b.next[2 * k + 1] = b.tap[2 * k + 1];
        b.weight[k] = float(k) / 14;
    }
    return b;
}

TEST(BlurKernels, EveryVariantIsTheNormalisedMeanOfItsTaps) {
    const test::FloatImage in = test::pattern(kW, kH);
    const BlurBlock block = unevenBlock();
    for (const int entry : {0, 2, 3, 4, 5}) {
        SCOPED_TRACE(entry);
        test::KernelRun run(entry);
        run.input(in, test::Filter::kLinear);
        // The output is 16 by 9 while the kernel is told 13 by 7, so taking one size for the other
        // would show.
        const test::FloatImage out = run.run(block, kW, kH, kW + 3, kH + 2);
        test::expectRegion(out, kW, kH, 1e-5,
                           [&](int x, int y) { return blurReference(in, block, entry, x, y); });
        EXPECT_EQ(run.run(block, kW, kH, kW + 3, kH + 2).pixels, out.pixels) << "repeatable";
    }
}

// A one-pixel vertical line blurred along x by whole-pixel taps keeps its row sums and
// spreads the same way to both sides.
TEST(BlurKernels, AHorizontalBlurOfAVerticalLineKeepsRowSumsAndSymmetry) {
    // Column 20 is the middle of 41 and the taps reach 7 pixels, so the blurred line covers
    // columns 13 to 27. Nothing is lost at an edge, which the row sum of 1 depends on.
    constexpr int w = 41, h = 3, line = 20;
    test::FloatImage in(w, h);
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 4; ++c)
            in.at(line, y)[c] = 1;
    BlurBlock block{};
    block.header.width = w;
    block.header.height = h;
    for (int k = 0; k < 15; ++k) {
        // Both samples of a tap coincide, so the mix between them has no effect and the weights
        // can stay 0.
        block.tap[2 * k] = block.next[2 * k] = float(k - 7) / w;
        block.tap[2 * k + 1] = block.next[2 * k + 1] = 0;
    }
    for (const int entry : {0, 2, 3, 4, 5}) {
        SCOPED_TRACE(entry);
        test::KernelRun run(entry);
        run.input(in, test::Filter::kLinear);
        const test::FloatImage out = run.run(block, w, h, w, h);
        for (int y = 0; y < h; ++y) {
            double sum = 0;
            for (int x = 0; x < w; ++x)
                sum += out.at(x, y)[0];
            EXPECT_NEAR(sum, 1.0, 1e-5);
            for (int d = 1; d <= 7; ++d)
                EXPECT_NEAR(out.at(line - d, y)[0], out.at(line + d, y)[0], 1e-6) << d;
        }
    }
}

TEST(BlurKernels, CopyGivesTheInputExactly) {
    const test::FloatImage in = test::pattern(kW, kH, 3);
    test::KernelRun run(1);
    run.input(in, test::Filter::kNearest);
    Header header;
    header.width = kW;
    header.height = kH;
    const test::FloatImage out = run.run(header, kW, kH, kW + 2, kH + 3);
    test::expectRegion(out, kW, kH, 0, [&](int x, int y) {
        std::array<double, 4> p{};
        for (int c = 0; c < 4; ++c)
            p[c] = in.at(x, y)[c];
        return p;
    });
}

TEST(BlurKernels, SpiralAveragesTheTableMaskedByTheSecondInputAndKeepsSome) {
    const test::FloatImage first = test::pattern(kW, kH, 1);
    const test::FloatImage second = test::pattern(kW, kH, 4);
    float table[256];
    for (int n = 0; n < 128; ++n) {
        // Evaluated from left to right in floating point, so n / 128 is never an integer division;
        // in brackets it would be 0 for every n. The spiral grows to about 1.2 pixels at n = 127.
        table[2 * n] = 0.4f * std::cos(0.7f * n) * n / 128 / kW * 3;
        table[2 * n + 1] = 0.4f * std::sin(0.7f * n) * n / 128 / kH * 3;
    }
    for (const std::int32_t flag : {0, 1}) {
        SCOPED_TRACE(flag);
        SpiralBlock block{};
        block.header.width = kW;
        block.header.height = kH;
        block.aspect = float(kW) / kH;
        block.radius = 0.5f;
        block.keep = 0.25f;
        block.flag = flag;
        test::KernelRun run(6);
        run.input(first, test::Filter::kLinear)
            .input(second, test::Filter::kLinear)
            .buffer(table, sizeof table);
        const test::FloatImage out = run.run(block, kW, kH, kW + 1, kH + 1);
        test::expectRegion(out, kW, kH, 1e-5, [&](int x, int y) {
            const double u = (x + 0.5) / kW, v = (y + 0.5) / kH;
            const auto centre = test::sample(first, test::Filter::kLinear, u, v);
            std::array<double, 4> sum{};
            double total = 0;
            for (int n = 0; n < 128; ++n) {
                const double su = u + table[2 * n], sv = v + table[2 * n + 1];
                // With the flag set, the fourth channel of the second input, read at the same
                // place, decides how much a sample counts; otherwise all 128 count alike.
                const double weight =
                    flag ? test::sample(second, test::Filter::kLinear, su, sv)[3] : 1.0;
                const auto s = test::sample(first, test::Filter::kLinear, su, sv);
                for (int c = 0; c < 4; ++c)
                    sum[c] += weight * s[c];
                total += weight;
            }
            std::array<double, 4> want{};
            // Moves from the mean towards the untouched centre sample by keep: at 0.25 the result
            // is three quarters mean and one quarter centre.
            for (int c = 0; c < 4; ++c)
                want[c] = sum[c] / total + (centre[c] - sum[c] / total) * block.keep;
            return want;
        });
    }
}

} // namespace
} // namespace me
