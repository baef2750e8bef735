/*
 * Calls the blur passes on a recording back end and compares what they launch, so no kernel runs
 * and no pixel is examined. A fresh Recorded holds the device, shader table, context and four
 * named textures; a pass called with its context leaves one entry per launch, in order, with path,
 * parameter block, textures and buffers. The tests read that list either as short texts from
 * hops(), for the route through the textures, or as raw bytes at fixed offsets, for the
 * parameters. Expected tap tables come from the same geometry functions that blur_taps.h offers,
 * so the arguments given there must match those of the pass.
 */
#include "gpu/passes/blur/blur_passes.h"
#include "gpu/passes/blur/blur_taps.h"
#include "gpu/passes/blur/two_axis_blur.h"
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace me {
namespace {

// Twice as wide as high, so swapping the two sizes changes the results: the spiral test expects 16
// / 8 * 1.5 = 3, and the tap test divides rows by 8.
constexpr OutputRegion kRegion{0, 0, 16, 8};

// Copies the bytes instead of casting the pointer, since a byte vector promises no alignment for T
// at an arbitrary offset. The offset is not checked: offset + sizeof(T) must lie within the block.
template <typename T>
T fieldAt(const std::vector<unsigned char>& block, std::size_t offset) {
    T value{};
    std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

// A registered table on a recording device with the textures S, T and D.
struct Recorded {
    Recorded() {
        // The table is filled before the back end is prepared with it, and both steps precede the
        // texture creation, which needs the prepared context.
        registerPassKernels(table, nullptr);
        backend.prepare(context, &table);
        // The names matter beyond messages: hops() prints them, so they are what the expected
        // routes are compared with. M serves as the second input of the spiral pass.
        for (auto [handle, name] : {std::pair{&s, "S"}, {&t, "T"}, {&d, "D"}, {&m, "M"}}) {
            handle->setName(name);
            EXPECT_TRUE(handle->create(context, name, kRegion, 1, 0, 0));
        }
    }
    TwoAxisBlur blur(std::int32_t type = 0) { return {context, type, s, t, d, kRegion, 1}; }

    // Each launch as "path in>out" with the bound handles' names.
    std::vector<std::string> hops() const {
        std::vector<std::string> out;
        for (const auto& launch : backend.launches) {
            std::string hop = launch.path + " ";
            // The last texture is taken as the output and gets '>' before it, the others are
            // joined by commas: S, M, D becomes "S,M>D" and S, D becomes "S>D".
            for (std::size_t i = 0; i < launch.textures.size(); ++i)
                hop += (i == 0                            ? ""
                        : i + 1 == launch.textures.size() ? ">"
                                                          : ",") +
                       launch.textures[i].name;
            out.push_back(hop);
        }
        return out;
    }

    // Members are destroyed in reverse order, so this scope opens before the textures are created
    // and closes after they, the context and the back end are gone.
    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    ShaderTable table;
    PassContext context;
    TextureHandle s, t, d, m;
};

TEST(BlurPasses, TypesRunTheirVariantsAndShortLengthsCopy) {
    struct Case {
        std::int32_t type;
        float length;
        const char* path; // nullptr: nothing runs
        std::size_t blockSize;
    };
    // The length is judged before the type: type 5 launches nothing at 0.25 but copies at 0. NaN
    // and a length of exactly kMinBlurLength / kD also copy, so the limit itself counts as short.
    // A blur block has 328 bytes, a 28-byte head and 300 bytes of taps; a copy has the head alone.
    const Case cases[] = {
        {0, 0.25f, "LBlu/blurType0", 328},
        {1, 0.25f, "LBlu/blurType1", 328},
        {2, 0.25f, "LBlu/blurType2", 328},
        {3, 0.25f, "LBlu/blurType3", 328},
        {4, 0.25f, "LBlu/blurType4", 328},
        {5, 0.25f, nullptr, 0},
        {-1, 0.25f, nullptr, 0},
        {5, 0.0f, "LBlu/copy", 28},
        {0, std::nanf(""), "LBlu/copy", 28},
        {2, kMinBlurLength / kD, "LBlu/copy", 28},
    };
    for (const auto pass : {directionalBlurPass, axisBlurPass})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.length));
            // A new device per case, so the launch list starts empty and index 0 belongs to this
            // case.
            Recorded r;
            pass(r.context, c.type, r.s, r.d, kRegion, 1, 0.75f, 30, c.length, 0);
            if (!c.path) {
                EXPECT_TRUE(r.backend.launches.empty());
                continue;
            }
            // Asserted rather than expected, because the next line indexes the list.
            ASSERT_EQ(r.backend.launches.size(), 1u);
            const auto& launch = r.backend.launches[0];
            EXPECT_EQ(launch.path, c.path);
            EXPECT_EQ(launch.block.size(), c.blockSize);
            EXPECT_EQ(fieldAt<float>(launch.block, 0), 0.75f) << "the caller's value";
            EXPECT_EQ(r.hops()[0], std::string(c.path) + " S>D");
            EXPECT_EQ(launch.textures[0].access, TextureBinding::kRead);
            EXPECT_EQ(launch.textures[1].access, TextureBinding::kWritten);
            EXPECT_TRUE(launch.buffers.empty());
        }
}

TEST(BlurPasses, BlocksCarryTheTapsOfTheirPass) {
    Recorded r;
    // Both passes get the same angle, length and bias, so their blocks can be checked against one
    // geometry. Angle 180 is vertical, which makes the 8 rows the relevant size.
    directionalBlurPass(r.context, 0, r.s, r.d, kRegion, 1, 0, 180, 0.25f, 0);
    axisBlurPass(r.context, 0, r.s, r.d, kRegion, 1, 0, 180, 0.25f, 0);
    const auto g = blurGeometry(16, 8, 1, 180, 0.25f, 0);
    const BlurTaps directional = directionalTaps(*g), axis = axisTaps(*g, 16, 8);
    ASSERT_EQ(r.backend.launches.size(), 2u);
    // The 300 bytes are 15 tap pairs, 15 neighbour pairs and 15 weights: 120 + 120 + 60. Comparing
    // bytes demands identical floats, not merely close ones.
    EXPECT_EQ(std::memcmp(r.backend.launches[0].block.data() + 28, &directional, 300), 0);
    EXPECT_EQ(std::memcmp(r.backend.launches[1].block.data() + 28, &axis, 300), 0);
    // Tap 13 of the axis pass, 3.43 rows up: on row 3, its neighbour row 2, weight 0.43.
    const auto& block = r.backend.launches[1].block;
    // The three arrays begin at 28, 148 and 268. A pair takes 8 bytes with y second, so the y of
    // tap 13 is at 28 + 104 + 4 = 136.
    EXPECT_NEAR(fieldAt<float>(block, 28 + 8 * 13 + 4), 3.0f / 8, 1e-6);
    EXPECT_NEAR(fieldAt<float>(block, 148 + 8 * 13 + 4), 2.0f / 8, 1e-6);
    EXPECT_NEAR(fieldAt<float>(block, 268 + 4 * 13), 0.5f * 6 / 7 * 8 - 3, 1e-5);
}

TEST(BlurPasses, TwoAxisSequencesTakeTheirHops) {
    using Hops = std::vector<std::string>;
    const std::string blur = "LBlu/blurType0 ", copy = "LBlu/copy ";
    // The lambdas capture nothing and so convert to plain function pointers; all they use comes in
    // through the Recorded.
    struct Case {
        const char* name;
        void (*run)(Recorded&);
        Hops hops;
    };
    // A route is three passes per axis, each reading what the one before wrote and the last one
    // writing D. Without the economical flag a zero radius still takes its three hops, as copies.
    // With it, a zero radius on either axis shortens the route to three hops, but NaN is not zero:
    // that axis keeps its three copies. The in-place routes bounce between S and T, overwriting
    // the source, and touch D just once, at the end.
    const Case cases[] = {
        {"full",
         [](Recorded& r) { twoAxisBlur(r.blur(), 0.1f, 0.2f, false); },
         {blur + "S>T", blur + "T>D", blur + "D>T", blur + "T>D", blur + "D>T", blur + "T>D"}},
        {"full, second radius 0",
         [](Recorded& r) { twoAxisBlur(r.blur(), 0.1f, 0, false); },
         {blur + "S>T", blur + "T>D", blur + "D>T", copy + "T>D", copy + "D>T", copy + "T>D"}},
        {"economical, first axis only",
         [](Recorded& r) { twoAxisBlur(r.blur(), 0.1f, 0, true); },
         {blur + "S>D", blur + "D>T", blur + "T>D"}},
        {"economical, both radii 0",
         [](Recorded& r) { twoAxisBlur(r.blur(), 0, 0, true); },
         {copy + "S>D", copy + "D>T", copy + "T>D"}},
        {"economical, both axes",
         [](Recorded& r) { twoAxisBlur(r.blur(), 0.1f, 0.2f, true); },
         {blur + "S>T", blur + "T>D", blur + "D>T", blur + "T>D", blur + "D>T", blur + "T>D"}},
        {"economical, second axis only",
         [](Recorded& r) { rotatedTwoAxisBlur(r.blur(), 0, 0.2f, 10, true); },
         {blur + "S>D", blur + "D>T", blur + "T>D"}},
        {"economical, NaN first radius",
         [](Recorded& r) { twoAxisBlurWithBias(r.blur(), std::nanf(""), 0.2f, 0, 0, true); },
         {copy + "S>T", copy + "T>D", copy + "D>T", blur + "T>D", blur + "D>T", blur + "T>D"}},
        {"in place, full",
         [](Recorded& r) { twoAxisBlurInPlace(r.blur(), 0.1f, 0.2f, false); },
         {blur + "S>T", blur + "T>S", blur + "S>T", blur + "T>S", blur + "S>T", blur + "T>D"}},
        {"in place, first axis only",
         [](Recorded& r) { twoAxisBlurInPlace(r.blur(), 0.1f, 0, true); },
         {blur + "S>T", blur + "T>S", blur + "S>D"}},
        {"in place, both axes",
         [](Recorded& r) { twoAxisBlurInPlace(r.blur(), 0.1f, 0.2f, true); },
         {blur + "S>T", blur + "T>S", blur + "S>T", blur + "T>S", blur + "S>T", blur + "T>D"}},
        {"in place, second axis only",
         [](Recorded& r) { twoAxisBlurInPlace(r.blur(), 0, 0.2f, true); },
         {blur + "S>T", blur + "T>S", blur + "S>D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded r;
        c.run(r);
        EXPECT_EQ(r.hops(), c.hops);
    }
}

// Lengths fall along an axis when not economical and rise when economical; the bias of each
// axis reaches each of its passes.
TEST(BlurPasses, AxisLengthsAndBiasesFollowTheOrder) {
    Recorded r;
    // The radii differ and the biases have opposite signs, so exchanging the axes or losing a bias
    // would change the tap bytes.
    twoAxisBlurWithBias(r.blur(), 0.2f, 0.4f, 0.5f, -0.5f, false);
    ASSERT_EQ(r.backend.launches.size(), 6u);
    const float factors[] = {kPassFactorA, kB, kPassFactorC};
    for (std::size_t i = 0; i < 6; ++i) {
        const bool first = i < 3;
        // The first three launches use kCrossAngle, the last three angle 0. Launch 4, for example,
        // is the second pass of the second axis: length 0.4 * kB with bias -0.5.
        const auto g = blurGeometry(16, 8, 1, first ? kCrossAngle : 0,
                                    (first ? 0.2f : 0.4f) * factors[i % 3], first ? 0.5f : -0.5f);
        const BlurTaps taps = axisTaps(*g, 16, 8);
        EXPECT_EQ(std::memcmp(r.backend.launches[i].block.data() + 28, &taps, 300), 0) << i;
    }
}

TEST(BlurPasses, SpiralUploadsItsTableAndCopiesWithoutRadius) {
    Recorded r;
    // Radius 0 turns the call into a plain copy, which binds neither M nor a buffer. The two calls
    // after it have a radius and differ in a mix outside 0 to 1 and in the flag.
    spiralSamplePass(r.context, r.s, r.m, r.d, kRegion, 1.5f, 0, 0.5f, true);
    spiralSamplePass(r.context, r.s, r.m, r.d, kRegion, 1.5f, 0.1f, -2, true);
    spiralSamplePass(r.context, r.s, r.m, r.d, kRegion, 1.5f, 0.1f, 3, false);
    ASSERT_EQ(r.hops(), (std::vector<std::string>{"LBlu/copy S>D", "LBlu/blurType5 S,M>D",
                                                  "LBlu/blurType5 S,M>D"}));
    const auto& launch = r.backend.launches[1];
    // The 28-byte head plus four fields of 4 bytes, at 28, 32, 36 and 40.
    ASSERT_EQ(launch.block.size(), 44u);
    EXPECT_EQ(fieldAt<float>(launch.block, 0), 0);
    EXPECT_EQ(fieldAt<float>(launch.block, 28), 3.0f) << "(16 / 8) * 1.5";
    EXPECT_EQ(fieldAt<float>(launch.block, 32), 0.1f * kEdge);
    // The stored mix runs opposite to the argument and is limited to 0 to 1: -2 is stored as 1,
    // and 3 as 0 in the next launch.
    EXPECT_EQ(fieldAt<float>(launch.block, 36), 1.0f) << "mix below 0";
    EXPECT_EQ(fieldAt<std::int32_t>(launch.block, 40), 1);
    EXPECT_EQ(fieldAt<float>(r.backend.launches[2].block, 36), 0.0f) << "mix above 1";
    EXPECT_EQ(fieldAt<std::int32_t>(r.backend.launches[2].block, 40), 0);
    EXPECT_EQ(launch.buffers.size(), 1u); // the views are gone with the pass
    EXPECT_TRUE(r.backend.launches[0].buffers.empty());
}

} // namespace
} // namespace me
