// What the fill, factor, blend, point, shape and range passes ask the device to do, on the
// recording back-end: one row per pass operation, with worked numbers for a 16 x 8 region and
// aspect factor 1 (A = 2).
#include "gpu/passes/adjust/adjust_passes.h"
#include "gpu/passes/blend/blend_passes.h"
#include "gpu/passes/core/pass_constants.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/image/pass_arguments.h"
#include "gpu/passes/ranges/range_passes.h"
#include "gpu/passes/shapes/point_centred_pass.h"
#include "gpu/passes/shapes/shape_passes.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace me {
namespace {

using test::RecordedLaunch;

// Width and height differ, so swapped axes show, and the texel steps 1/16 and 1/8 are exact in
// binary floating point.
constexpr OutputRegion kRegion{0, 0, 16, 8};

// The state one row runs in: a recording device, the kernel table, a context and named textures.
// It is built anew for each row, so the launches and the textures' use counts hold nothing from
// the row before.
struct Recorded {
    Recorded() {
        // The table is filled before the context is given its address, and both are ready before
        // the first texture is created from the context.
        registerPassKernels(table, nullptr);
        backend.prepare(context, &table);
        // The eight channel values all differ, so a swapped channel or a swapped pair of colours
        // shows in the blocks that carry them.
        context.accentColour = {0.1f, 0.2f, 0.3f, 0.4f};
        context.derivedColour = {0.5f, 0.6f, 0.7f, 0.8f};
        context.twiceMinDownsample = 2.0f;
        for (const char* name : {"a", "b", "c", "d", "out"})
            make(name, kRegion);
        // The only texture of another size. The resize row needs source and destination sizes that
        // differ to tell 13 x 7 from 16 x 8 in its block.
        make("small", {0, 0, 13, 7});
    }
    void make(const char* name, const OutputRegion& region) {
        EXPECT_TRUE(createIntermediate(context, handles[name], name, region, 0, 0, 0));
    }
    // A name that was not made yields a new empty handle instead of an error, so a row must use
    // the names from the constructor.
    TextureHandle& operator[](const char* name) { return handles[name]; }

    // Members are destroyed in reverse order. The error scope comes first, so it outlasts the
    // rest, and the handles come last, so they are released while the context and the back-end
    // still exist.
    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    ShaderTable table;
    PassContext context;
    // Inserting into a map leaves references to its other elements valid, so a row can pass
    // several handles by reference in one call.
    std::map<std::string, TextureHandle> handles;
};

// A field of the block: an f32 or an i32 at a byte offset.
struct Field {
    // Counted from the start of the whole block. The rows' own fields begin at byte 28, after the
    // header, whose first float is checked separately.
    std::size_t offset;
    // A double holds every i32 and f32 exactly, so one member serves both kinds without rounding.
    double value;
    bool integer = false;
};
// Sets the flag that makes fieldAt read the four bytes as an integer. Read as a float, the bits of
// 1 would give a tiny number near zero.
Field i32(std::size_t offset, std::int32_t value) {
    return {offset, double(value), true};
}
// Consecutive f32 fields from an offset.
std::vector<Field> floats(std::size_t offset, std::initializer_list<double> values) {
    std::vector<Field> fields;
    // The offset is worked out before the element is added, so floats(28, {0.5, 0.25}) gives
    // fields at 28 and 32.
    for (const double v : values)
        fields.push_back({offset + 4 * fields.size(), v});
    return fields;
}
// Offsets are absolute, so the parts may come in any order and may leave gaps, which then go
// unchecked.
std::vector<Field> join(std::initializer_list<std::vector<Field>> parts) {
    std::vector<Field> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Bindings are compared by position as well as by name and access, so the order in a row is the
// order the pass must bind them in.
struct Binding {
    const char* name;
    std::uint8_t access;
};
constexpr std::uint8_t R = TextureBinding::kRead;
constexpr std::uint8_t W = TextureBinding::kWritten;

// What one launch must look like. The block's size is checked apart from its fields, so a field
// added to a block shows even when no row lists it.
struct Launch {
    const char* path;
    std::size_t blockBytes;
    // The float at offset 0 of the block. Rows whose pass keeps no amount there expect 0.
    float headerValue;
    std::vector<Binding> bindings;
    std::vector<Field> fields;
    std::vector<std::vector<double>> buffers = {}; // the pairs bound, as their element type reads
    // Chooses how the eight bytes of each pair are read: as two floats when set, otherwise as two
    // unsigned 32-bit integers.
    bool floatPair = false;
};

// One operation and every launch it must make, in order. The launch count must match exactly, so
// an extra launch fails the row as a lost one does.
struct Row {
    const char* operation;
    std::function<void(Recorded&)> run;
    std::vector<Launch> launches;
};

// The test shape: half sizes (0.25, 0.125), inset -0.025 (corner scale 0.1), a sixth of a turn.
ShapeRecord testShape() {
    ShapeRecord s;
    s.position[0] = 0.5f;
    s.position[1] = 0.25f;
    s.size[0] = 0.25f;
    s.size[1] = 0.125f;
    // Four different corner values, one of them zero, so a changed corner order shows. Multiplied
    // by the corner scale 0.1 they become 0.05, 0.1, 0 and 0.025.
    const float corners[4] = {0.5f, 1.0f, 0.0f, 0.25f};
    std::memcpy(s.corners, corners, sizeof corners);
    s.inset = -0.025f;
    s.angle = std::numbers::pi_v<float> / 6;
    s.flagA = 1;
    s.flagB = 1;
    return s;
}

// The shape fields several blocks share, from byte `at`: twelve floats and one integer, 52 bytes.
// After the 28-byte header it ends the block at 80; behind two more floats it starts at 36 and
// ends at 88, behind four at 44 and ends at 96.
std::vector<Field> shapeBlockAt(std::size_t at) {
    const float pi6 = std::numbers::pi_v<float> / 6;
    // In order: the aspect 2, sine and cosine of the angle, position, half sizes, the four scaled
    // corners, the inset. The corner scale is the smaller half size plus the inset, 0.125 - 0.025
    // = 0.1.
    return join({floats(at, {2, std::sin(pi6), std::cos(pi6), 0.5, 0.25, 0.25, 0.125, 0.05, 0.1, 0,
                             0.025, -0.025}),
                 {i32(at + 48, 1)}});
}

// The table itself. Arguments within a row mostly differ, so that a swapped pair lands at the
// wrong offset and shows.
std::vector<Row> rows() {
    const float pi6 = std::numbers::pi_v<float> / 6;
    // The product is formed from floats and only then widened, to match a block that stores f32.
    // 2147483647 has no exact float and rounds to 2147483648 first.
    const double maxPair = double(float(2147483647u) * kRangeScale);
    // In the first row 0x7F00FF80 is read as red 0x00, green 0xFF and blue 0x80, giving 0, 1 and
    // 128 / 255. The top byte 0x7F does not reach the block: the fourth channel is 1.
    return {
        {"fillColourPass",
         [](Recorded& r) { fillColourPass(r.context, r["out"], kRegion, 0x7F00FF80u); },
         {{"LDiv/fillColour", 44, 0, {{"out", W}}, floats(28, {0, 1, 128 / 255.0, 1})}}},
        {"headerOnlyPass",
         [](Recorded& r) { headerOnlyPass(r.context, r["a"], r["out"], kRegion); },
         {{"LDiv/headerOnly", 28, 0, {{"a", R}, {"out", W}}, {}}}},
        {"singleFactorPass",
         [](Recorded& r) { singleFactorPass(r.context, r["a"], r["out"], kRegion, 0.25f); },
         {{"LDiv/singleFactor", 32, 0, {{"a", R}, {"out", W}}, floats(28, {0.25})}}},
        {"threeFactorPass",
         [](Recorded& r) { threeFactorPass(r.context, r["a"], r["out"], kRegion, 0.5f, 0.25f, 2); },
         {{"LDiv/threeFactor", 44, 0, {{"a", R}, {"out", W}}, floats(28, {0.5, 0.25, 2, 1})}}},
        {"fourFactorPass",
         [](Recorded& r) { fourFactorPass(r.context, r["a"], r["out"], kRegion, 1, 2, 3, 4); },
         {{"LDiv/fourFactor", 44, 0, {{"a", R}, {"out", W}}, floats(28, {1, 2, 3, 4})}}},
        {"twoFactorFlagPass",
         [](Recorded& r) {
             // The flag is stored as an i32 after the two floats at 28 and 32, so true is expected
             // as integer 1 at offset 36.
             twoFactorFlagPass(r.context, r["a"], r["out"], kRegion, 0.5f, -1, true);
         },
         {{"LDiv/twoFactorFlag",
           40,
           0,
           {{"a", R}, {"out", W}},
           join({floats(28, {0.5, -1}), {i32(36, 1)}})}}},
        {"twoIntegerPass",
         [](Recorded& r) { twoIntegerPass(r.context, r["a"], r["out"], kRegion, -3, 7); },
         {{"LDiv/twoInteger", 36, 0, {{"a", R}, {"out", W}}, floats(28, {-3, 7})}}},
        {"rangeWindowPass",
         [](Recorded& r) { rangeWindowPass(r.context, r["a"], r["out"], kRegion, 0, 1); },
         {{"LDiv/rangeWindow", 36, 0, {{"a", R}, {"out", W}}, floats(28, {0, kB})}}},
        {"resizePass",
         [](Recorded& r) { resizePass(r.context, r["small"], r["out"], kRegion); },
         {{"LDiv/resize", 44, 0, {{"small", R}, {"out", W}}, floats(28, {13, 7, 16, 8})}}},
        {"powerPairPass",
         [](Recorded& r) { powerPairPass(r.context, r["a"], r["out"], kRegion, 1, 0); },
         {{"LDiv/powerPair", 52, 0, {{"a", R}, {"out", W}}, floats(28, {0.5, 1, 2, 1, 1, 1})}}},
        {"twoInputPowerPairPass",
         [](Recorded& r) {
             // Each exponent e becomes the triple 2^-e, 1, 2^e: 0 gives 1, 1, 1 and 2 gives 0.25,
             // 1, 4. The triple of the first exponent comes first.
             twoInputPowerPairPass(r.context, r["a"], r["b"], r["out"], kRegion, 0, 2);
         },
         {{"LDiv/twoInputPowerPair",
           52,
           0,
           {{"a", R}, {"b", R}, {"out", W}},
           floats(28, {1, 1, 1, 0.25, 1, 4})}}},
        {"directionalOffsetPass",
         [](Recorded& r) {
             directionalOffsetPass(r.context, r["a"], r["out"], kRegion, 1, 90, 0.5f, 0.25f);
         },
         {{"LDiv/directionalOffset", 40, 0, {{"a", R}, {"out", W}}, floats(28, {0.75, 0.25, 0})}}},
        {"colourAmountPass",
         [](Recorded& r) {
             // The colour goes into the block red first, taken from the high byte of the 24 bits,
             // with a fourth channel of 1. The context's accent and derived colours are stored
             // blue first instead.
             colourAmountPass(r.context, r["a"], r["out"], kRegion, 0.5f, 0.25f, 0x336699u);
         },
         {{"LDiv/colourAmount",
           56,
           0.5f,
           {{"a", R}, {"out", W}},
           floats(28, {0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0, 1, 0.75, 0.125, 0.125})}}},
        {"twoInputTexelPass",
         [](Recorded& r) {
             // The last two fields are the texel steps of the 16 x 8 region. The 0.5 expected in
             // the header is one of the two equal amounts.
             twoInputTexelPass(r.context, r["a"], r["b"], r["out"], kRegion, 0.5f, 0.5f);
         },
         {{"LDiv/twoInputTexel",
           40,
           0.5f,
           {{"a", R}, {"b", R}, {"out", W}},
           floats(28, {4, 1 / 16.0, 1 / 8.0})}}},
        {"fourInputMixPass",
         [](Recorded& r) {
             fourInputMixPass(r.context, r["a"], r["b"], r["c"], r["d"], r["out"], kRegion, 1, 2, 3,
                              4);
         },
         {{"LDiv/fourInputMix",
           44,
           0,
           {{"a", R}, {"b", R}, {"c", R}, {"d", R}, {"out", W}},
           floats(28, {1, 2, 3, 4})}}},
        {"readBackRangePass",
         [](Recorded& r) { readBackRangePass(r.context, r["a"], r["out"], kRegion); },
         // The recording device runs no kernel, so the pair comes back as it started.
         {{"LDiv/readBackRangeFirst", 28, 0, {{"a", R}}, {}, {{2147483647.0, 0}}},
          {"LDiv/readBackRangeSecond", 36, 0, {{"a", R}, {"out", W}}, floats(28, {maxPair, 0})}}},
        {"deviceRangePass",
         [](Recorded& r) { deviceRangePass(r.context, r["a"], r["out"], kRegion); },
         {{"LDiv/deviceRangeFirst", 28, 0, {{"a", R}}, {}, {{kRangeInit, 0}}, true},
          {"LDiv/deviceRangeSecond", 28, 0, {{"a", R}, {"out", W}}, {}, {{kRangeInit, 0}}, true}}},
        {"threeScalarPass",
         [](Recorded& r) { threeScalarPass(r.context, r["a"], r["out"], kRegion, 1, 2, 3); },
         {{"LBle/threeScalar", 40, 0, {{"a", R}, {"out", W}}, floats(28, {1, 2, 3})}}},
        {"oneScalarPass",
         [](Recorded& r) { oneScalarPass(r.context, r["a"], r["out"], kRegion, 0.5f); },
         {{"LBle/oneScalar", 32, 0, {{"a", R}, {"out", W}}, floats(28, {0.5})}}},
        {"scalarFlagPass",
         [](Recorded& r) { scalarFlagPass(r.context, r["a"], r["out"], kRegion, 0.5f, true); },
         {{"LBle/scalarFlag",
           36,
           0,
           {{"a", R}, {"out", W}},
           join({floats(28, {0.5}), {i32(32, 1)}})}}},
        {"pulsedAmountPass",
         // sin(0.25 × kPulseRate × 2 − π / 2) = 0: the pulsed amount is the amount.
         [](Recorded& r) { pulsedAmountPass(r.context, r["a"], r["out"], kRegion, 0.25f, 2); },
         {{"LBle/pulsedAmount", 36, 0, {{"a", R}, {"out", W}}, floats(28, {2, 0.25})}}},
        {"threeInputPass",
         [](Recorded& r) { threeInputPass(r.context, r["a"], r["b"], r["c"], r["out"], kRegion); },
         {{"LBle/threeInput", 28, 0, {{"a", R}, {"b", R}, {"c", R}, {"out", W}}, {}}}},
        {"twoInputPass",
         [](Recorded& r) {
             // Two calls but one expected launch: for one value of the last argument the pass must
             // launch nothing. The row fails if both calls launch or neither does.
             twoInputPass(r.context, r["a"], r["b"], r["out"], kRegion, false);
             twoInputPass(r.context, r["a"], r["b"], r["out"], kRegion, true);
         },
         {{"LBle/twoInput", 28, 0, {{"a", R}, {"b", R}, {"out", W}}, {}}}},
        {"overlayPass",
         [](Recorded& r) {
             // The inner rectangle's row is counted from the other edge: 16 - 1 - 9 = 6, while its
             // column 2 stays. In the second call the rectangle fills the region and 8 - 0 - 8 =
             // 0.
             overlayPass(r.context, r["a"], r["b"], r["out"], {0, 0, 20, 16}, {2, 1, 12, 9});
             overlayPass(r.context, r["a"], r["b"], r["out"], kRegion, kRegion);
         },
         {{"LBle/overlay",
           44,
           0,
           {{"a", R}, {"b", R}, {"out", W}},
           {i32(28, 2), i32(32, 6), i32(36, 12), i32(40, 9)}},
          {"LBle/overlay",
           44,
           0,
           {{"a", R}, {"b", R}, {"out", W}},
           {i32(28, 0), i32(32, 0), i32(36, 16), i32(40, 8)}}}},
        {"pointCentredPass",
         [](Recorded& r) {
             // The point is expected unchanged at offsets 28 and 32. With the 19 floats after it
             // the row covers the block to its end: 28 + 21 * 4 = 112.
             const float point[2] = {0.25f, 0.75f};
             pointCentredPass(r.context, r["a"], r["out"], kRegion, false, 1, point);
         },
         {{"LOvr/pointCentred",
           112,
           0,
           {{"a", R}, {"out", W}},
           floats(28, {0.25, 0.75, 1 / 16.0, 2 / 16.0, kP5, kC * kP5, kP4, -2 * kRingFactor, kP3,
                       2 * kRingFactor, kP6, -2 * kP3, kRingFactor, 2 * kP3, kP1, kP2, 0.5,
                       // the accent colour, blue first
                       0.3, 0.2, 0.1, 0.4})}}},
        {"shapePass",
         [](Recorded& r) {
             // The 0.5 and the 2 lead the block at 28 and 32, which moves the shared shape fields
             // to 36.
             shapePass(r.context, r["a"], r["out"], kRegion, 1, 0.5f, testShape(), 2);
         },
         {{"LDiv/shape",
           88,
           0,
           {{"a", R}, {"out", W}},
           join({floats(28, {0.5, 2}), shapeBlockAt(36)})}}},
        {"shapeAndBlurPass",
         [](Recorded& r) {
             // The pass can write extents into the record it is given, so the row keeps a named
             // shape that it can inspect afterwards.
             ShapeRecord shape = testShape();
             shapeAndBlurPass(r.context, r["a"], r["out"], kRegion, 1, shape);
             EXPECT_EQ(shape.extentW, 0.0f) << "followUp clear writes nothing back";
         },
         {{"LDiv/shapeAndBlur", 80, 0, {{"a", R}, {"out", W}}, shapeBlockAt(28)}}},
        {"timedShapePass",
         [](Recorded& r) {
             // The sine is of zero, so the pulse is 0.5, stored after 3, 0.25 and 0.75. The shared
             // shape fields then begin at 44.
             timedShapePass(r.context, r["a"], r["b"], r["out"], kRegion, 1, 0.5f, 0.25f, 0.75f,
                            testShape(), 3);
         },
         // pulse = (sin(0.5 π − π / 2) + 1) / 2.
         {{"LDiv/timedShape",
           96,
           0.5f,
           {{"a", R}, {"b", R}, {"out", W}},
           join({floats(28, {3, 0.25, 0.75, 0.5}), shapeBlockAt(44)})}}},
        {"twoColourShapePass",
         [](Recorded& r) {
             // The block holds four extent pairs: the half sizes (0.25, 0.125), those plus d (0.5,
             // 0.375), and both again plus e (0.225, 0.1 and 0.475, 0.35). Each has its own
             // corners, scaled by the smaller of its two extents: corner 0.5 becomes 0.0625,
             // 0.1875, 0.05 and 0.175.
             twoColourShapePass(r.context, r["a"], r["out"], kRegion, true, 1, testShape(), 2);
         },
         // Line width 2: tx = 1/16, ty = 1/8, d = 1/4; a = 1/4, b = 1/8, e = -0.025.
         {{"LOvr/twoColourShape",
           232,
           0,
           {{"a", R}, {"out", W}},
           join({floats(28, {2, std::sin(pi6), std::cos(pi6), 0.5, 0.25}),
                 {i32(48, 1)},
                 floats(52, {0.25, 0.125, 0.5, 0.375}),
                 floats(68, {0.0625, 0.125, 0, 0.03125}),
                 floats(84, {0.1875, 0.375, 0, 0.09375}),
                 floats(100, {0.225, 0.1, 0.475, 0.35}),
                 floats(116, {0.05, 0.1, 0, 0.025}),
                 floats(132, {0.175, 0.35, 0, 0.0875}),
                 {i32(148, 2), i32(152, 1)},
                 floats(156, {0.25, 0.1875, 4, 1, 0.25}),
                 // secondary (derived) then primary (accent) colour, blue first
                 floats(176, {0.7, 0.6, 0.5, 0.8, 0.3, 0.2, 0.1, 0.4}),
                 floats(208, {0, 0, 0, 1, 0.0625, -0.125})})}}},
    };
}

double fieldAt(const RecordedLaunch& launch, const Field& field) {
    // A block too short for the field gives NaN, which no tolerance accepts, so the check fails
    // instead of reading past the end.
    if (launch.block.size() < field.offset + 4)
        return std::nan("");
    if (field.integer) {
        std::int32_t v = 0;
        // The block is plain bytes, so values are copied out instead of read through a cast
        // pointer, which alignment and aliasing rules would not allow.
        std::memcpy(&v, launch.block.data() + field.offset, 4);
        return v;
    }
    float v = 0;
    std::memcpy(&v, launch.block.data() + field.offset, 4);
    return v;
}

TEST(ImagePassFields, EachOperationLaunchesItsEntryWithItsBlockBindingsAndBuffers) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.operation);
        Recorded r;
        row.run(r);
        EXPECT_TRUE(currentErrorContext().isClear());
        // Fatal, because the loop below indexes the recorded launches by the row's count. The
        // texture and buffer counts are asserted for the same reason.
        ASSERT_EQ(r.backend.launches.size(), row.launches.size());
        for (std::size_t i = 0; i < row.launches.size(); ++i) {
            const Launch& want = row.launches[i];
            const RecordedLaunch& got = r.backend.launches[i];
            SCOPED_TRACE(want.path);
            EXPECT_EQ(got.path, want.path);
            EXPECT_EQ(got.block.size(), want.blockBytes);
            float header = 0;
            std::memcpy(&header, got.block.data(), 4);
            EXPECT_EQ(header, want.headerValue);
            ASSERT_EQ(got.textures.size(), want.bindings.size());
            for (std::size_t b = 0; b < want.bindings.size(); ++b) {
                EXPECT_EQ(got.textures[b].name, want.bindings[b].name) << b;
                EXPECT_EQ(got.textures[b].access, want.bindings[b].access) << b;
            }
            // The tolerance is relative above 1 and 1e-6 otherwise, negative values included: 16
            // allows 1.6e-5, and -0.025 allows 1e-6.
            for (const Field& field : want.fields)
                EXPECT_NEAR(fieldAt(got, field), field.value, 1e-6 * std::max(1.0, field.value))
                    << "offset " << field.offset;
            ASSERT_EQ(got.bufferBytes.size(), want.buffers.size());
            for (std::size_t b = 0; b < want.buffers.size(); ++b) {
                ASSERT_EQ(got.bufferBytes[b].size(), 8u);
                for (std::size_t e = 0; e < 2; ++e) {
                    double value = 0;
                    // Both readings fit a double exactly, and no kernel has changed the pair, so
                    // the comparison below can ask for equality.
                    if (want.floatPair) {
                        float f = 0;
                        std::memcpy(&f, got.bufferBytes[b].data() + 4 * e, 4);
                        value = f;
                    } else {
                        std::uint32_t u = 0;
                        std::memcpy(&u, got.bufferBytes[b].data() + 4 * e, 4);
                        value = u;
                    }
                    EXPECT_EQ(value, want.buffers[b][e]) << "buffer " << b << " element " << e;
                }
            }
        }
        // The passes bound copies of the caller's handles and let them go.
        EXPECT_EQ(r["out"].texture().use_count(), 1);
    }
}

TEST(ShapeAndBlurPass, WritesTheRotatedExtentsAndBlursAboutThemUnlessTheyAreEmpty) {
    // The same steps run with a real shape and with one of size zero, whose extents leave nothing
    // to blur about.
    for (const bool degenerate : {false, true}) {
        SCOPED_TRACE(degenerate);
        Recorded r;
        ShapeRecord shape = testShape();
        shape.angle = 0;    // extents are the half sizes either side of the position
        shape.inset = 0.1f; // does not enter the extents
        // Divides the horizontal results only: extentX is 0.5 / 2 and extentW is 2 * 0.25 / 2,
        // both 0.25, while the vertical ones keep their full values.
        shape.xDivisor = 2;
        // With this set the pass writes the extents back into the record and goes on to the blur.
        shape.followUp = 1;
        if (degenerate)
            shape.size[0] = shape.size[1] = 0;
        shapeAndBlurPass(r.context, r["a"], r["out"], kRegion, 1, shape);
        const float w = shape.size[0], h = shape.size[1];
        // The extents are written in both cases. With size zero the width and height come out as
        // 0, but the position is still stored.
        EXPECT_FLOAT_EQ(shape.extentH, 2 * h);
        EXPECT_FLOAT_EQ(shape.extentW, 2 * w / 2);
        EXPECT_FLOAT_EQ(shape.extentY, 0.25f);
        EXPECT_FLOAT_EQ(shape.extentX, 0.5f / 2);
        std::vector<std::string> paths;
        for (const RecordedLaunch& launch : r.backend.launches)
            paths.push_back(launch.path);
        if (degenerate) {
            // The shape launch stands alone here: a largest extent of zero has no reciprocal to
            // use as the blur's amount.
            EXPECT_EQ(paths, std::vector<std::string>{"LDiv/shapeAndBlur"});
            continue;
        }
        // The scale blur of amount 1 / max(extents) = 4: the pyramid copies at that scale, then
        // the radius pass blurs about (kB, kB) + the extents' position times kC.
        ASSERT_EQ(paths,
                  (std::vector<std::string>{"LDiv/shapeAndBlur", "LDiv/copy", "LDiv/radius"}));
        // Index 2 exists because the list of three paths was asserted just above.
        const RecordedLaunch& radius = r.backend.launches[2];
        // The two 0.25 factors are extentX and extentY, which happen to be equal for this shape.
        for (const Field& f : floats(28, {4, kB, kB, 0.25 * kC, 0.25 * kC}))
            EXPECT_NEAR(fieldAt(radius, f), f.value, 1e-6) << f.offset;
    }
}

} // namespace
} // namespace me
