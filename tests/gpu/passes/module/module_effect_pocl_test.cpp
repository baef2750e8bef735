/*
 * Runs the zoom passes on a real PoCL device and compares the output texture with a reference
 * computed on the host. A synthetic picture is uploaded, one call launches the passes, and the
 * read-back floats are compared on a grid of pixels. The scales for the reference come from the
 * same host function that the other tests cover, so a mismatch here points at the kernels or their
 * bindings. Input and output are also written as PNG files to the working directory, for looking
 * at by eye.
 */
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/module/module_effect_pass.h"
#include "module_effect_reference.h"
#include "pocl_pass_fixture.h"
#include "recording_curve.h"
#include "runtime/errors/error_context.h"

#include <cmath>
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

namespace me {
namespace {

constexpr std::int32_t kW = 320, kH = 180;

// Channels B, G, R, A; row 0 the bottom. A checkerboard under an off-centre red disc.
std::vector<float> picture() {
    std::vector<float> p(std::size_t(kW) * kH * 4);
    for (std::int32_t y = 0; y < kH; ++y)
        for (std::int32_t x = 0; x < kW; ++x) {
            float* px = &p[(std::size_t(y) * kW + std::size_t(x)) * 4];
            // Squares are 20 pixels wide: (25, 5) gives 1 + 0, odd, so 0.85, while (25, 25) gives
            // 1 + 1, even, so 0.15.
            const float check = ((x / 20 + y / 20) % 2) ? 0.85f : 0.15f;
            const float dx = float(x - 220), dy = float(y - 120);
            const bool disc = dx * dx + dy * dy < 30.0f * 30.0f;
            // The three colours differ inside the disc and green is scaled outside it, so swapped
            // channels show up as a mismatch.
            px[0] = disc ? 0.1f : check;
            px[1] = disc ? 0.2f : check * 0.9f;
            px[2] = disc ? 0.95f : check;
            px[3] = 1.0f;
        }
    return p;
}

// Top row first, as image files hold it.
void writePng(const std::vector<float>& bgra, const char* name) {
    juce::Image image(juce::Image::ARGB, kW, kH, true);
    const auto byte = [](float v) {
        // Clamping comes before the narrowing, as a value above 1 would wrap round in eight bits.
        // 0.85 becomes 216.75 and rounds to 217.
        return juce::uint8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    for (std::int32_t y = 0; y < kH; ++y)
        for (std::int32_t x = 0; x < kW; ++x) {
            const float* px = &bgra[(std::size_t(y) * kW + std::size_t(x)) * 4];
            image.setPixelAt(x, kH - 1 - y,
                             juce::Colour(byte(px[2]), byte(px[1]), byte(px[0]), byte(px[3])));
        }
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(name);
    // A JUCE file stream opens an existing file at its end, so without the delete a second run
    // would append its PNG to the old one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    // A failed assertion leaves just this helper; the calling test goes on to its comparison.
    ASSERT_TRUE(out.openedOk());
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// A zoom about the disc's side: the frame's scales spread from 1 up to about 1.4.
TEST(ModuleEffectOnPocl, ZoomsTheInputAboutTheCentreAsTheReferenceDoes) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const ErrorScope errors{PendingError::kDrop};
    const OutputRegion region{0, 0, kW, kH};
    ShaderEntry entry;
    entry.setDescriptor(&ShaderRegistry::instance().moduleEffectShader());
    TextureHandle input, output;
    ASSERT_TRUE(input.create(context, "in", region, 1, 0, 0));
    ASSERT_TRUE(output.create(context, "out", region, 0, 0, 0));
    const std::vector<float> in = picture();
    ASSERT_TRUE(test::fillTexture(input, in));
    OwnedMemoryRef values;
    AllocOptions options;
    options.forDeviceWithFallback();
    // 16384 bytes hold 4096 floats, far above the 24 samples used below.
    ASSERT_TRUE(context.allocateMemory(16384, values, options));

    const test::RecordingCurve curve([](float t) { return t; });
    const FrameTiming timing{1.0f, 0.5f};
    ModuleEffectSettings settings;
    // With duration 1, progress 0.5 and window 1 the positions are (i + 1) / 24, so the scales run
    // from 2^(0.5 / 24), about 1.01, to 2^0.5, about 1.41.
    settings.shaping = {.gain = 1.0f, .exponent = 1.0f, .multiplier = 0.5f};
    settings.centre.pair = {0.6f, 0.62f};
    settings.window = 1.0f;
    settings.sampleCount = 24;
    (void)runModuleEffectPasses(context, entry, input, output, values, region, curve, timing,
                                settings);
    ASSERT_TRUE(currentErrorContext().isClear());
    const std::vector<float> out = test::readTextureFloats(context, output);
    ASSERT_EQ(out.size(), in.size());
    writePng(in, "module_effect_input.png");
    writePng(out, "module_effect_output.png");

    const test::RecordingCurve same([](float t) { return t; });
    const std::vector<float> scales =
        sampleValues(same, timing, settings.shaping, settings.window, settings.sampleCount);
    // The reference averages each channel by itself, so the B, G, R, A order passes through
    // unchanged.
    const test::SampledImage reference{kW, kH, in, 0};
    // The strides pick 26 rows and 64 columns, 1664 pixels, which keeps the 24-read host reference
    // cheap while crossing many square edges and the disc.
    for (std::int32_t y = 0; y < kH; y += 7)
        for (std::int32_t x = 0; x < kW; x += 5) {
            const Vec4f want = test::moduleEffectReference(
                reference, test::pixelCentre(x, y, region), settings.centre.pair, scales);
            const float* got = &out[(std::size_t(y) * kW + std::size_t(x)) * 4];
            const float expected[] = {want.x, want.y, want.z, want.w};
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(got[c], expected[c], 1e-5f) << x << "," << y << " channel " << c;
        }
}

} // namespace
} // namespace me
