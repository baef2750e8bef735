/*
 * Checks the kernels that draw ramps, shapes and waves, entries 77 to 88, and the premultiply
 * kernel, entry 89. Each case declares a parameter block, gives it values and describes the
 * expected pattern as a function of one point. For the generators, expectCoverage runs the kernel,
 * averages that function over the jitter offsets and compares the result in all four channels. A
 * pattern function returns nothing where its value jumps, since single and double precision may
 * fall on different sides there, and such pixels are left out.
 */
#include "gpu/passes/core/shader_table.h"
#include "kernel_run.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>

namespace me {
namespace {

constexpr int kW = 13, kH = 7;
constexpr double kTwoPi = 2 * std::numbers::pi;

struct P {
    double u, v;
};

P pixel(int x, int y) {
    return {(x + 0.5) / kW, (y + 0.5) / kH};
}

// Only the value and the image size vary in these tests; the four remaining fields stay 0.
PassHeader header(float value = 0) {
    return {value, kW, kH, 0, 0, 0, 0};
}

// The shared finish of docs/kernels.md; none near a jump of the repeat, where the kernel's
// single precision may land on either side.
std::optional<double> finish(double t, double count, int flag1, int flag2, double exponent) {
    double v;
    if (count > 0) {
        const double u = t * count;
        const double f = u - std::floor(u);
        // Tested for both kinds of repeat, although the mirrored one has no jump at whole numbers;
        // there it merely skips a few pixels more.
        if (f < 1e-4 || f > 1 - 1e-4)
            return std::nullopt;
        // With flag2 every second repeat runs backwards: u = 0.25 gives 0.25, while u = 1.25 gives
        // 0.75. Without it both give 0.25.
        v = flag2 ? 1 - std::fabs(2 * (u / 2 - std::floor(u / 2)) - 1) : f;
    } else {
        v = std::clamp(t, 0.0, 1.0);
    }
    // The exponent works on the repeated value and the inversion comes last: 0.5 with exponent 2
    // gives 0.25, and flag1 turns that into 0.75. Swapping the two steps would give other results.
    v = std::pow(v, exponent);
    return flag1 ? 1 - v : v;
}

double turns(double dx, double dy) {
    // atan2 yields half a turn to either side of zero, and subtracting the floor moves the
    // negative half up: a direction of (0, -1) gives -0.25 and so 0.75.
    const double t = std::atan2(dy, dx) / kTwoPi;
    return t - std::floor(t);
}

// Runs the entry into a sentinel-filled output and compares (v, v, v, v) with the reference,
// skipping pixels at a jump.
template <typename Block>
void expectCoverage(int entry, const Block& block, const std::vector<float>& jitter,
                    const std::function<std::optional<double>(P)>& field, double scaleX = 1,
                    double scaleY = 1) {
    SCOPED_TRACE(entry);
    test::KernelRun run(entry);
    // An empty list binds no buffer at all, for kernels that take no jitter. That differs from
    // kNoJitter, which binds one pair of zeros.
    if (!jitter.empty())
        run.buffer(jitter.data(), jitter.size() * sizeof(float));
    const test::FloatImage out = run.run(block, kW, kH, kW + 2, kH + 2);
    // Two floats make one offset. An empty list gives 0 entries, and the later max with 1 still
    // takes one sample, unshifted.
    const std::size_t entries = jitter.size() / 2;
    int compared = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const float* got = out.at(x, y);
            // Pixels beyond the region told to the kernel must still hold the sentinel, which
            // shows that it wrote nothing outside.
            if (x >= kW || y >= kH) {
                ASSERT_EQ(got[0], test::kSentinel) << x << "," << y;
                continue;
            }
            double sum = 0;
            bool jump = false;
            for (std::size_t j = 0; j < std::max<std::size_t>(entries, 1); ++j) {
                P p = pixel(x, y);
                if (entries) {
                    p.u += jitter[2 * j] * scaleX;
                    p.v += jitter[2 * j + 1] * scaleY;
                }
                const std::optional<double> v = field(p);
                // A single sample at a jump spoils the whole average, so the pixel is dropped even
                // if the other samples are sound.
                jump = jump || !v;
                sum += v.value_or(0);
            }
            if (jump)
                continue;
            ++compared;
            const double want = sum / double(std::max<std::size_t>(entries, 1));
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(got[c], want, 2e-5) << x << "," << y;
        }
    // Keeps the test from passing by skipping: of the 91 pixels at least 46 must have been
    // compared.
    EXPECT_GT(compared, kW * kH / 2);
}

const std::vector<float> kJitter = {0.02f, -0.05f, -0.03f, 0.04f, 0.01f, 0.0f};
const std::vector<float> kNoJitter = {0.0f, 0.0f};

TEST(GeneratorKernels, JitteredRampsFollowTheirPatterns) {
    // Measures from the middle of the image moved by c, so c = (0, 0) puts the pattern's centre at
    // (0.5, 0.5).
    const auto offset = [](P p, const float* c) { return P{p.u - 0.5 - c[0], p.v - 0.5 - c[1]}; };
    const auto turn = [](P d, double s, double c) {
        return P{d.u * c - d.v * s, d.u * s + d.v * c};
    };
    {
        // The order of the fields is both the layout handed to the kernel and the order of the
        // initialisers, so a field moved or added needs its value moved too.
        struct {
            PassHeader header;
            float c[2], fit[2], lo, hi, sinA, cosA, size, count;
            std::int32_t flag1, flag2, jitters;
            float jitterScale[2];
        } b{header(), {0.1f, -0.2f}, {1.2f, 0.9f}, -0.3f, 1.4f, 0.6f, 0.8f, 1.5f, 0, 1, 0,
            3,        {1.1f, 0.9f}};
        expectCoverage(
            77, b, kJitter,
            [&](P p) {
                const P d = offset(p, b.c);
                // The ramp is the offset projected on the direction (sinA, cosA), 0.5 at the
                // centre. It is then rescaled from lo to hi: s = 0.55 gives (0.55 + 0.3) / 1.7 =
                // 0.5.
                const double s = 0.5 + d.u * b.sinA * b.fit[0] + d.v * b.cosA * b.fit[1];
                return finish((s - b.lo) / (b.hi - b.lo), b.count, b.flag1, b.flag2, b.size);
            },
            b.jitterScale[0], b.jitterScale[1]);
    }
    struct BoxBlock {
        PassHeader header;
        float sinA, cosA, fit[2], size, c[2], count;
        std::int32_t flag1, flag2;
        float extent;
        std::int32_t jitters;
    };
    for (const int entry : {78, 79}) {
        const BoxBlock b{header(), 0.5f, 0.866f, {1.3f, 1.0f}, 0.8f, {-0.1f, 0.05f},
                         2,        0,    1,      1.7f,         3};
        expectCoverage(entry, b, kJitter, [&](P p) {
            const P r = turn(offset(p, b.c), b.sinA, b.cosA);
            const double fx = r.u * b.fit[0], fy = r.v * b.fit[1];
            // The two entries share a block and differ only in the distance: for (0.3, 0.4) entry
            // 79 takes 0.5 and draws ellipses, entry 78 takes 0.4 and draws boxes.
            const double reach =
                entry == 79 ? std::hypot(fx, fy) : std::max(std::fabs(fx), std::fabs(fy));
            return finish(2 * reach / b.extent, b.count, b.flag1, b.flag2, b.size);
        });
    }
    {
        struct {
            PassHeader header;
            float aspect, sinA, cosA, size, c[2], count;
            std::int32_t flag1, flag2;
            float far, edge, a, b, cosAngleA, sinAngleA, cosAngleB, sinAngleB, scale;
            std::int32_t jitters;
        } b{header(), 1.8f,    0.3f, 0.954f, 1.2f,    {0.05f, 0.1f}, 0,       0,    0, 2.6f,
            0.9f,     0.6283f, 0.9f, 0.809f, 0.5878f, 0.6216f,       0.7833f, 3.3f, 1};
        expectCoverage(80, b, kNoJitter, [&](P p) {
            const P d = offset(p, b.c);
            const P r = turn({d.u * b.aspect, d.v}, b.sinA, b.cosA);
            const double sector = std::atan2(r.u, r.v);
            // Folds the angle into one sector from -a to a. With a = 0.6283, a tenth of a turn,
            // there are five equal sectors; an angle of 1.0 becomes 0.3717. The fabs below then
            // mirrors one half of the sector on the other, so a single edge describes the whole
            // star.
            const double bn = sector - 2 * b.a * std::floor(sector / (2 * b.a)) - b.a;
            const double len = std::hypot(r.u, r.v);
            double qx = len * std::cos(bn) - b.far * b.cosAngleA;
            double qy = len * std::fabs(std::sin(bn)) - b.far * b.sinAngleA;
            // Clamped to the length of the edge, so that points beyond either end measure to the
            // corner and not to the edge's extension.
            const double t = std::clamp(-(qx * b.cosAngleB + qy * b.sinAngleB), 0.0,
                                        double(b.far * b.sinAngleA / b.sinAngleB));
            qx += b.cosAngleB * t;
            qy += b.sinAngleB * t;
            // Negative inside the star and positive outside. At the centre it is about -0.89,
            // which the edge of 0.9 lifts to just above 0, so the ramp starts there.
            const double sd = std::hypot(qx, qy) * (qx > 0 ? 1 : qx < 0 ? -1 : 0);
            return finish((sd + b.edge) / b.scale, b.count, b.flag1, b.flag2, b.size);
        });
    }
    {
        struct {
            PassHeader header;
            float aspect, size, c[2], count;
            std::int32_t flag1, flag2;
            float far;
            std::int32_t jitters;
        } b{header(), 1.8f, 0.7f, {0.2f, -0.1f}, 3, 0, 0, 3.1f, 3};
        expectCoverage(81, b, kJitter, [&](P p) {
            const P d = offset(p, b.c);
            return finish(2 * std::hypot(d.u * b.aspect, d.v) / b.far, b.count, b.flag1, b.flag2,
                          b.size);
        });
    }
    {
        struct {
            PassHeader header;
            float aspect, phase, c[2], count;
            std::int32_t flag1, flag2, jitters;
        } b{header(), 1.8f, 0.6f, {0.0f, 0.1f}, 0, 1, 0, 1};
        expectCoverage(82, b, kNoJitter, [&](P p) -> std::optional<double> {
            const P d = offset(p, b.c);
            double t = turns(d.u * b.aspect, d.v) + b.phase;
            // Adding the phase can pass a full turn, so the sum is wrapped again: 0.7 + 0.6
            // becomes 0.3. The jump this makes has to be caught here, because finish with a count
            // of 0 only clamps and reports none.
            t -= std::floor(t);
            if (t < 1e-4 || t > 1 - 1e-4)
                return std::nullopt;
            return finish(t, b.count, b.flag1, b.flag2, 1);
        });
    }
    {
        struct {
            PassHeader header;
            float aspect, phase, size, c[2], count;
            std::int32_t flag1, flag2, jitters;
        } b{header(), 1.8f, 0.25f, 0.4f, {0.1f, 0.0f}, 0, 0, 0, 1};
        expectCoverage(83, b, kNoJitter, [&](P p) -> std::optional<double> {
            const P d = offset(p, b.c);
            // The distance adds to the angle, one whole turn for each 0.4 of size, which winds the
            // cone ramp into a spiral.
            double t =
                turns(d.u * b.aspect, d.v) + b.phase + std::hypot(d.u * b.aspect, d.v) / b.size;
            t -= std::floor(t);
            if (t < 1e-4 || t > 1 - 1e-4)
                return std::nullopt;
            return finish(t, b.count, b.flag1, b.flag2, 1);
        });
    }
}

// Placed straight after the header in the blocks of entries 84 to 88, so a change to it shifts the
// fields of all five.
struct Plain {
    float aspect, sinA, cosA, centre[2];
};

// The offset from the centre with x in units of the height, on the pattern's axes.
P plainAxes(P p, const Plain& f) {
    const double dx = (p.u - f.centre[0]) * f.aspect, dy = p.v - f.centre[1];
    return {dx * f.cosA - dy * f.sinA, dx * f.sinA + dy * f.cosA};
}

TEST(GeneratorKernels, PlainGeneratorsFollowTheirPatterns) {
    const Plain plain{1.8f, 0.38f, 0.925f, {0.45f, 0.6f}};
    for (const float flag : {0.0f, 1.0f}) {
        struct {
            PassHeader header;
            Plain plain;
            float flag, u;
        } b{header(0.15f), plain, flag, 2.5f};
        expectCoverage(84, b, {}, [&](P p) -> std::optional<double> {
            const double wave =
                0.5 + 0.5 * std::cos(kTwoPi * (plainAxes(p, b.plain).v * b.u + b.header.value));
            // Only the hard-edged form jumps, where the wave crosses 0.5. The smooth form is
            // compared at every pixel.
            if (flag != 0 && std::fabs(wave - 0.5) < 1e-4)
                return std::nullopt;
            return flag != 0 ? (wave >= 0.5 ? 1.0 : 0.0) : wave;
        });
    }
    {
        struct {
            PassHeader header;
            Plain plain;
            float width, flag, u, softness;
        } b{header(0.05f), plain, 0.3f, 1, 0.8f, 2};
        expectCoverage(85, b, {}, [&](P p) -> std::optional<double> {
            // The distance from the line in units of its width: 0 on the line, 1 at its border.
            // With softness 2 and u 0.8 the result is 0.2 on the line, 0.6 at 0.75 and 1 from the
            // border outwards.
            const double e = std::fabs(plainAxes(p, b.plain).u - b.header.value) / b.width;
            return 1 - std::clamp((1 - e) * b.softness, 0.0, 1.0) * b.u;
        });
    }
    {
        struct {
            PassHeader header;
            Plain plain;
            float size, flag, u1, u2, u3, u4, u5, u6;
        } b{header(0.1f), plain, 0.5f, 0, 0.8f, 0.5f, 1, 2, 3, 4};
        expectCoverage(86, b, {}, [&](P p) -> std::optional<double> {
            const P r = plainAxes(p, b.plain);
            const double qx = std::fabs(r.u) / (b.u1 * b.size),
                         qy = std::fabs(r.v) / (b.u2 * b.size);
            const double f =
                std::pow(std::pow(qx, 3.0) + std::pow(qy, 3.0), 1 / 3.0) - b.header.value;
            // Gives 0.5 where f equals u3. With these values the edge falls from 1 at f = 0.75 to
            // 0 at f = 1.25.
            return std::clamp((b.u3 - f) * b.u6 / b.u4 + 0.5, 0.0, 1.0);
        });
    }
    {
        struct {
            PassHeader header;
            Plain plain;
            float size, flag, u;
        } b{header(0.05f), plain, 0.25f, 0, 0.2f};
        expectCoverage(87, b, {}, [&](P p) -> std::optional<double> {
            const P r = plainAxes(p, b.plain);
            // The value in the header widens the ring, here to a radius of 0.25 + 0.05 = 0.3; the
            // brightness then falls to 0 at a distance of 0.2 from it.
            const double ring = std::fabs(std::hypot(r.u, r.v) - b.size - b.header.value);
            return std::clamp(1 - ring / b.u, 0.0, 1.0);
        });
    }
    {
        struct {
            PassHeader header;
            Plain plain;
            float size;
            std::int32_t flag;
            float u2, u1, reach, step;
            std::int32_t k;
        } b{header(0.1f), plain, 0.6f, 1, 0.2f, 0.7f, 4, 0.25f, 5};
        expectCoverage(88, b, {}, [&](P p) -> std::optional<double> {
            const P r = plainAxes(p, b.plain);
            double s = turns(r.u, r.v) * b.k + b.step + b.header.value;
            s -= std::floor(s);
            // Both borders of a ray are jumps. The wrap from 1 to 0 needs no such test, as it lies
            // outside the ray, which runs from 0.2 to 0.7, on both sides.
            if (std::fabs(s - b.u2) < 1e-4 || std::fabs(s - b.u1) < 1e-4)
                return std::nullopt;
            const double inRay = s >= b.u2 && s < b.u1 ? 1 : 0;
            // Rays fade in from the centre, where the result stays 1, and reach full strength at a
            // distance of 0.6 / 4 = 0.15.
            const double fade = std::clamp(b.reach * std::hypot(r.u, r.v) / b.size, 0.0, 1.0);
            return 1 - inRay * fade;
        });
    }
}

TEST(GeneratorKernels, PremultiplyMultipliesTheColourByAlphaOnlyWhenAsked) {
    const test::FloatImage in = test::pattern(kW, kH, 2);
    for (const std::int32_t flag : {0, 1}) {
        struct {
            PassHeader header;
            std::int32_t flag;
        } b{header(), flag};
        test::KernelRun run(89);
        run.input(in, test::Filter::kNearest);
        test::expectRegion(run.run(b, kW, kH, kW + 1, kH + 1), kW, kH, 1e-6, [&](int x, int y) {
            const float* s = in.at(x, y);
            // The fourth channel is returned unscaled in both cases; multiplying it as well would
            // square the alpha.
            const double m = flag ? s[3] : 1.0;
            return std::array<double, 4>{s[0] * m, s[1] * m, s[2] * m, s[3]};
        });
    }
}

} // namespace
} // namespace me
