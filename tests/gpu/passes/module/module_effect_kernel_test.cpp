/*
 * Runs the module effect's kernel on an OpenCL device and compares its pixels with
 * moduleEffectReference. run() fills the textures, uploads the samples, launches over a region and
 * reads the output back; expectMatches() then checks each pixel against the reference or the
 * sentinel. Both must be given the same input, region, centre and samples for the comparison to
 * mean anything. The value buffer is shared by the runs of a test, and the block's sampleCount
 * tells how much of it belongs to the current one.
 */
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/module/module_effect_pass.h"
#include "module_effect_reference.h"
#include "pocl_pass_fixture.h"
#include "runtime/errors/error_context.h"

#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

// Odd and unequal sizes, so that swapped axes or a wrong row stride do not cancel out.
constexpr std::int32_t kW = 13, kH = 7;
// Lies outside the pattern's range of 0 to 1, so an untouched pixel cannot pass for a copied one.
constexpr float kSentinel = -7.0f;

// Every channel of every pixel differs, and no pattern is symmetric in x, y or the channels.
std::vector<float> asymmetricPattern() {
    // Row by row with four interleaved channels. Pixel (1, 2), channel 3 is (5 + 12 + 21 + 2) % 37
    // = 3, stored as 3 / 36.
    std::vector<float> p(std::size_t(kW) * kH * 4);
    for (std::int32_t y = 0; y < kH; ++y)
        for (std::int32_t x = 0; x < kW; ++x)
            for (std::int32_t c = 0; c < 4; ++c)
                p[(std::size_t(y) * kW + std::size_t(x)) * 4 + std::size_t(c)] =
                    float((x * 5 + y * y * 3 + c * 7 + x * y) % 37) / 36.0f;
    return p;
}

struct ModuleEffectKernel : ::testing::Test {
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // device.
        ASSERT_TRUE(context.ready) << "no usable OpenCL device";
        entry.setDescriptor(&ShaderRegistry::instance().moduleEffectShader());
        AllocOptions options;
        options.forDeviceWithFallback();
        // Room for 4096 floats. run() copies its samples without checking against this size.
        ASSERT_TRUE(context.allocateMemory(16384, values, options));
    }

    // Runs the kernel over `region` of a sentinel-filled 13 x 7 output and reads it back.
    std::vector<float> run(const test::SampledImage& in, const OutputRegion& region, Vec2f centre,
                           std::vector<float> samples) {
        TextureHandle input, output;
        // Uses EXPECT throughout, since the ASSERT macros cannot return from a function that
        // yields a value. Input and reference share one address mode, applied to both axes.
        EXPECT_TRUE(input.create(context, "in", {0, 0, kW, kH}, 1, in.addressMode, in.addressMode));
        EXPECT_TRUE(output.create(context, "out", {0, 0, kW, kH}, 0, 0, 0));
        EXPECT_TRUE(test::fillTexture(input, in.pixels));
        EXPECT_TRUE(test::fillTexture(output, std::vector<float>(in.pixels.size(), kSentinel)));
        // With no samples the buffer keeps whatever an earlier run left; the sampleCount of 0 set
        // below is what tells the kernel.
        if (!samples.empty())
            context.copyMemory(values, MemoryRef::host(samples.data(), samples.size() * 4), {});
        ModuleEffectBlock block;
        block.centreX = centre.x;
        block.centreY = centre.y;
        block.sampleCount = std::int32_t(samples.size());
        const TextureBinding bindings[] = {{TextureBinding::kRead, &input, false},
                                           {TextureBinding::kWritten, &output, false}};
        const BufferBinding buffers[] = {{&values, false}};
        entry.execute(context, &block, sizeof block, bindings, buffers, region, 0.0f);
        EXPECT_TRUE(currentErrorContext().isClear());
        return test::readTextureFloats(context, output);
    }

    // Inside the region the reference within 1e-5, outside it the sentinel untouched.
    void expectMatches(const std::vector<float>& out, const test::SampledImage& in,
                       const OutputRegion& region, Vec2f centre,
                       const std::vector<float>& samples) {
        for (std::int32_t y = 0; y < kH; ++y)
            for (std::int32_t x = 0; x < kW; ++x) {
                const float* got = &out[(std::size_t(y) * kW + std::size_t(x)) * 4];
                // Compares with the width and height alone, so the region has to start at 0, 0, as
                // both tests' regions do.
                if (x >= region.width || y >= region.height) {
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(got[c], kSentinel) << x << "," << y << " outside the region";
                    continue;
                }
                const Vec4f want =
                    moduleEffectReference(in, test::pixelCentre(x, y, region), centre, samples);
                const float expected[] = {want.x, want.y, want.z, want.w};
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(got[c], expected[c], 1e-5f)
                        << x << "," << y << " channel " << c << " mode " << in.addressMode;
            }
    }

    // Declared first and so destroyed last, after the entry and the value buffer that was
    // allocated from it.
    test::PoclPassContext context;
    ShaderEntry entry;
    OwnedMemoryRef values;
};

TEST_F(ModuleEffectKernel, AveragesTheInputScaledByEachPositiveValueInEveryAddressMode) {
    // Values below 1 read outside the picture, which the address mode decides; zero, negative
    // and not-a-number values take no part.
    const std::vector<float> samples = {1.0f, 0.6f, 2.5f, 0.0f, -1.5f, 1.3f, std::nanf("")};
    // Two columns and two rows smaller than the output, which leaves 91 - 55 = 36 pixels that must
    // keep the sentinel.
    const OutputRegion region{0, 0, 11, 5};
    // Off the middle and different in x and y, so that swapped or ignored centre coordinates
    // change the result.
    const Vec2f centre{0.3f, 0.65f};
    for (const std::int32_t mode : {0, 1, 2, 3}) {
        const test::SampledImage in{kW, kH, asymmetricPattern(), mode};
        expectMatches(run(in, region, centre, samples), in, region, centre, samples);
    }
}

TEST_F(ModuleEffectKernel, WithoutAPositiveValueEachPixelIsTheInputsOwn) {
    const test::SampledImage in{kW, kH, asymmetricPattern(), 0};
    const OutputRegion region{0, 0, kW, kH};
    // An empty table and one without a positive value must give the same picture, though the
    // second does upload its two values.
    for (const std::vector<float>& samples : {std::vector<float>{}, std::vector<float>{0, -2}}) {
        const std::vector<float> out = run(in, region, {0.8f, 0.1f}, samples);
        expectMatches(out, in, region, {0.8f, 0.1f}, samples);
        // Over the input's own size that is a copy.
        EXPECT_NEAR(out[(2 * kW + 9) * 4 + 1], in.pixels[(2 * kW + 9) * 4 + 1], 1e-6f);
    }
}

} // namespace
} // namespace me
