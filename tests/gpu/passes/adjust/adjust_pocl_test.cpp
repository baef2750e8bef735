// The fill and factor passes on PoCL against the references of docs/kernels.md: 13 x 7
// asymmetric inputs, sentinel outputs larger than the region.
#include "../image/pass_pictures.h"
#include "gpu/passes/adjust/adjust_passes.h"
#include "gpu/passes/core/pass_constants.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace me::test {
namespace {

constexpr int kW = 13, kH = 7;
constexpr OutputRegion kRegion{0, 0, kW, kH};

// Four different pictures, and their textures read through one sampler.
struct Inputs {
    // Pictures 1 to 3 are derived from picture 0 by c * (2i + 1) + 0.1i modulo 1, so a pass that
    // mixes up its inputs gives other values. For i = 1, a channel of 0.5 becomes 1.6 and wraps to
    // 0.6.
    Inputs(PassContext& context, Sampling s) : sampling(s) {
        pictures[0] = asymmetricPattern(kW, kH);
        for (int i = 1; i < 4; ++i) {
            pictures[i] = pictures[0];
            for (Texel& t : pictures[i].texels)
                for (float& c : t)
                    c = std::fmod(c * float(2 * i + 1) + 0.1f * float(i), 1.0f);
        }
        // The textures get the same filter and address mode that at() uses on the CPU copies; if
        // the two differed, the references would no longer describe what the passes read.
        for (int i = 0; i < 4; ++i)
            textures[i] = uploadedPicture(context, pictures[i], s.filter, s.addressMode);
    }
    // Coordinates may lie outside 0 to 1; the address mode then decides the result, which the
    // offset and shift rows rely on.
    Texel at(int i, float u, float v) const {
        return sample(pictures[i], u, v, sampling.filter, sampling.addressMode);
    }
    Texel centre(int i, int x, int y) const {
        return at(i, pixelCentre(x, kW), pixelCentre(y, kH));
    }

    Sampling sampling;
    // Empty pictures only until the constructor assigns the real ones.
    Picture pictures[4] = {Picture(0, 0), Picture(0, 0), Picture(0, 0), Picture(0, 0)};
    TextureHandle textures[4];
};

// Maps low to 0 and high to 1 and clamps outside: with 0.25 and 0.75, 0.4 gives 0.3. An empty or
// reversed window becomes a step at low, which also avoids dividing by zero.
float stretchRef(float c, float low, float high) {
    if (high <= low)
        return c >= low ? 1.0f : 0.0f;
    return std::clamp((c - low) / (high - low), 0.0f, 1.0f);
}

// Negative channels count as 0, since pow of a negative base with a fractional exponent is NaN.
float powerRef(float c, float e) {
    return std::pow(std::max(c, 0.0f), e);
}

// One pass under test: run launches it, and reference computes the expected texel of pixel (x, y)
// from the same Inputs. Constants given to run are repeated by hand in reference, so change both
// together.
struct Row {
    const char* pass;
    Sampling sampling;
    std::function<void(PassContext&, const Inputs&, TextureHandle&)> run;
    std::function<Texel(const Inputs&, int, int)> reference;
    // A row may override this; the fill row sets 0 and so demands exact floats.
    float tolerance = kFloatTolerance;
};

std::vector<Row> rows() {
    const Sampling nearest{0, 0}, linearMirror{1, 2}, linearBorder{1, 3};
    return {
        {"fillColourPass", nearest,
         [](PassContext& c, const Inputs&, TextureHandle& out) {
             fillColourPass(c, out, kRegion, 0x7F00FF80u);
         },
         // Red 0, green 1, blue 128/255 in the textures' blue-first order; the top byte ignored.
         [](const Inputs&, int, int) {
             return Texel{128 / 255.0f, 1, 0, 1};
         },
         0},
        {"headerOnlyPass", nearest,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             headerOnlyPass(c, in.textures[0], out, kRegion);
         },
         [](const Inputs& in, int x, int y) {
             const Texel s = in.centre(0, x, y);
             // Colour is multiplied by alpha while alpha stays: (0.8, 0.4, 0.2, 0.5) becomes (0.4,
             // 0.2, 0.1, 0.5).
             return Texel{s[0] * s[3], s[1] * s[3], s[2] * s[3], s[3]};
         }},
        {"singleFactorPass", linearMirror,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             // A negative factor makes the expected values negative, alpha included, so a clamp
             // anywhere on the way would show up.
             singleFactorPass(c, in.textures[0], out, kRegion, -1.5f);
         },
         [](const Inputs& in, int x, int y) { return in.centre(0, x, y) * -1.5f; }},
        {"threeFactorPass", nearest,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             threeFactorPass(c, in.textures[0], out, kRegion, 0.5f, 2, 3);
         },
         // Red by a, green by b, blue by c; alpha by kOne.
         [](const Inputs& in, int x, int y) {
             const Texel s = in.centre(0, x, y);
             return Texel{s[0] * 3, s[1] * 2, s[2] * 0.5f, s[3]};
         }},
        {"fourFactorPass", nearest,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             fourFactorPass(c, in.textures[0], out, kRegion, 2, -0.25f, 0.1f, 0.9f);
         },
         [](const Inputs& in, int x, int y) {
             Texel s = in.centre(0, x, y);
             // Alpha goes through the same scale, offset and limits as the colours: 0.1 gives
             // -0.05 and is raised to 0.1, 0.3 gives 0.35, and 0.8 gives 1.35 and is cut to 0.9.
             for (float& v : s)
                 v = std::clamp(v * 2 - 0.25f, 0.1f, 0.9f);
             return s;
         }},
        {"twoFactorFlagPass", nearest,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             twoFactorFlagPass(c, in.textures[0], out, kRegion, 3, -0.5f, true);
         },
         [](const Inputs& in, int x, int y) {
             Texel s = in.centre(0, x, y);
             // Only the colours change here, alpha passes through. With 3 and -0.5, channels up to
             // 1/6 end at 0 and those from 0.5 up end at 1.
             for (std::size_t k = 0; k < 3; ++k)
                 s[k] = std::clamp(s[k] * 3 - 0.5f, 0.0f, 1.0f);
             return s;
         }},
        {"twoIntegerPass", linearBorder,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             twoIntegerPass(c, in.textures[0], out, kRegion, -3, 2);
         },
         // Moved 3 pixels left and 2 up: border reads come in from the right and the bottom.
         [](const Inputs& in, int x, int y) {
             // Columns 10 to 12 and rows 0 and 1 read outside the picture. The shift is in whole
             // pixels, so inside it the linear filter still lands on texel centres.
             return in.at(0, pixelCentre(x, kW) + 3.0f / kW, pixelCentre(y, kH) - 2.0f / kH);
         }},
        {"rangeWindowPass", nearest,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             rangeWindowPass(c, in.textures[0], out, kRegion, 0.5f, 0.5f);
         },
         [](const Inputs& in, int x, int y) {
             Texel s = in.centre(0, x, y);
             // The arguments 0.5 and 0.5 stand for the window 0.25 to 0.75; a channel of 0.5 stays
             // 0.5, and alpha is not stretched.
             for (std::size_t k = 0; k < 3; ++k)
                 s[k] = stretchRef(s[k], 0.25f, 0.75f);
             return s;
         }},
        {"powerPairPass", nearest,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             powerPairPass(c, in.textures[0], out, kRegion, 1, -0.5f);
         },
         // Base 2: exponents (1/2, 1, 2) and (2^0.5, 1, 2^-0.5) over blue, green, red.
         [](const Inputs& in, int x, int y) {
             const Texel s = in.centre(0, x, y);
             // An argument p gives blue the exponent 2^-p and red 2^p, while green keeps 1. So 1
             // yields the first set and -0.5 the second.
             const float e[3] = {0.5f, 1, 2}, f[3] = {std::sqrt(2.0f), 1, 1 / std::sqrt(2.0f)};
             Texel out = s;
             for (std::size_t k = 0; k < 3; ++k)
                 out[k] = 0.5f * (powerRef(s[k], e[k]) + powerRef(s[k], f[k]));
             return out;
         }},
        {"twoInputPowerPairPass", nearest,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             twoInputPowerPairPass(c, in.textures[0], in.textures[1], out, kRegion, 1, 2);
         },
         [](const Inputs& in, int x, int y) {
             const Texel a = in.centre(0, x, y), b = in.centre(1, x, y);
             const float e[3] = {0.5f, 1, 2}, f[3] = {0.25f, 1, 4};
             // Starting from the first input keeps its alpha; the second input adds only colour.
             // With exponents 0.5 and 0.25, blue values of 0.25 in both inputs give 0.5 * (0.5 +
             // 0.707), about 0.604.
             Texel out = a;
             for (std::size_t k = 0; k < 3; ++k)
                 out[k] = 0.5f * (powerRef(a[k], e[k]) + powerRef(b[k], f[k]));
             return out;
         }},
        {"directionalOffsetPass", linearMirror,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             directionalOffsetPass(c, in.textures[0], out, kRegion, 1, 30, 0.2f, 0.75f);
         },
         [](const Inputs& in, int x, int y) {
             // Dividing the x offset by the aspect makes the distance the same in pixels along
             // both axes: 0.2 of the height is 1.4 pixels, split by sine and cosine.
             const float aspect = float(kW) / float(kH), theta = 30 * kAngleScale;
             const float dx = std::sin(theta) * 0.2f / aspect, dy = std::cos(theta) * 0.2f;
             const float u = pixelCentre(x, kW), v = pixelCentre(y, kH);
             // The offset read is the first operand, so the mix weight is 1 - 0.75 rather than
             // 0.75 itself.
             return mixTexel(in.at(0, u + dx, v + dy), in.at(0, u, v), 0.25f);
         }},
        {"colourAmountPass", nearest,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             colourAmountPass(c, in.textures[0], out, kRegion, 0.75f, 0.6f, 0x336699u);
         },
         // Cells of 8 pixels moved by 0.75 of a cell: columns 0 to 1 are in cell 0, 2 to 9 in
         // cell 1, then cell 2.
         [](const Inputs& in, int x, int y) {
             const Texel s = in.centre(0, x, y);
             const int cx = int(std::floor((float(x) + 0.5f) / kSizeX + 0.75f));
             // The region's seven rows fit in one cell, so cy stays 0 and only the columns
             // alternate.
             const int cy = int(std::floor((float(y) + 0.5f) / kSizeY));
             const Texel colour{0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1};
             // Odd cells, here columns 2 to 9, are mixed with the colour, again with the weight
             // turned round as 1 - 0.6. The others keep the source exactly as read.
             return (cx + cy) % 2 ? mixTexel(colour, s, 0.4f) : s;
         }},
        {"twoInputTexelPass", linearMirror,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             twoInputTexelPass(c, in.textures[0], in.textures[1], out, kRegion, 0.3f, 0.05f);
         },
         [](const Inputs& in, int x, int y) {
             const float u = pixelCentre(x, kW), v = pixelCentre(y, kH);
             const float tx = 1.0f / kW, ty = 1.0f / kH, weight = 0.05f * kWeight4;
             Texel out = mixTexel(in.at(0, u, v), in.at(1, u, v), 0.3f);
             // The difference is taken along the diagonal of the second input, one texel each way.
             // On the region's edge pixels one of these reads leaves the picture, so the mirror
             // mode matters there. The result is added to alpha too and is not clamped.
             const Texel ahead = in.at(1, u + tx, v + ty), behind = in.at(1, u - tx, v - ty);
             for (std::size_t k = 0; k < 4; ++k)
                 out[k] += (ahead[k] - behind[k]) * weight;
             return out;
         }},
        {"fourInputMixPass", nearest,
         [](PassContext& c, const Inputs& in, TextureHandle& out) {
             fourInputMixPass(c, in.textures[0], in.textures[1], in.textures[2], in.textures[3],
                              out, kRegion, 1, -2, 0.5f, 0.25f);
         },
         [](const Inputs& in, int x, int y) {
             // Four different weights make a swapped pair of inputs visible, and the -2 can push
             // the sum below 0, which must come through unclamped.
             return in.centre(0, x, y) * 1.0f + in.centre(1, x, y) * -2.0f +
                    in.centre(2, x, y) * 0.5f + in.centre(3, x, y) * 0.25f;
         }},
    };
}

TEST(AdjustPassesOnPocl, MatchTheirReferences) {
    ME_REQUIRE_POCL_CONTEXT(context);
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.pass);
        // Built anew for each row, because the sampler settings are fixed when the textures are
        // uploaded.
        const Inputs in(context, row.sampling);
        const Picture out = runTwice(context, kRegion,
                                     [&](TextureHandle& target) { row.run(context, in, target); });
        expectRegion(out, eachPixel(kW, kH, [&](int x, int y) { return row.reference(in, x, y); }),
                     kRegion, row.tolerance, kSentinelValue);
    }
}

TEST(AdjustPassesOnPocl, ResizeResamplesTheSourceToTheOutputsSize) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const Picture small = asymmetricPattern(7, 4);
    TextureHandle source = uploadedPicture(context, small, 1, 0);
    // The output texture is the region's size plus the sentinel border: 15 x 9.
    const Picture out = runTwice(context, kRegion, [&](TextureHandle& target) {
        resizePass(context, source, target, kRegion);
    });
    // The scale comes from the whole output texture, not from the region. At x = 12 the read is at
    // 12.5 * 7 / 15 = 5.83 source texels; dividing by the region's 13 would give 6.73. The region
    // therefore shows only part of the source.
    const float ow = kW + 2, oh = kH + 2;
    expectRegion(out,
                 eachPixel(kW, kH,
                           [&](int x, int y) {
                               const float sx = (float(x) + 0.5f) * 7 / ow;
                               const float sy = (float(y) + 0.5f) * 4 / oh;
                               return sample(small, sx / 7, sy / 4, 1, 0);
                           }),
                 kRegion, kFloatTolerance, kSentinelValue);
}

} // namespace
} // namespace me::test
