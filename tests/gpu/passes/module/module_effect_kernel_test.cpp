#include "../../backends/opencl/pocl_fixture.h"
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/opencl_device_texture.h"
#include "gpu/passes/core/opencl_shader_program.h"
#include "gpu/passes/core/owned_memory_ref.h"
#include "gpu/passes/core/texture_handle.h"
#include "runtime/errors/error_context.h"
#include "sampled_image.h"

#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

// The block as the kernel reads it: the header, then centre and sample count.
struct Block {
    float value = 0;
    std::int32_t width = 0, height = 0, effectFlag = 0, passIndex = 0, pixelX = 0, pixelY = 0;
    float cx = 0, cy = 0;
    std::int32_t n = 0;
};
static_assert(sizeof(Block) == 40);

constexpr std::int32_t kW = 13, kH = 7;
constexpr float kSentinel = -7.0f;

// Every channel of every pixel differs, and no pattern is symmetric in x, y or the channels.
std::vector<float> asymmetricPattern() {
    std::vector<float> p(std::size_t(kW) * kH * 4);
    for (std::int32_t y = 0; y < kH; ++y)
        for (std::int32_t x = 0; x < kW; ++x)
            for (std::int32_t c = 0; c < 4; ++c)
                p[(std::size_t(y) * kW + std::size_t(x)) * 4 + std::size_t(c)] =
                    float((x * 5 + y * y * 3 + c * 7 + x * y) % 37) / 36.0f;
    return p;
}

// What the kernel computes, from its description in docs/kernels.md.
Vec4f reference(const test::SampledImage& in, std::int32_t x, std::int32_t y,
                const OutputRegion& region, Vec2f c, const std::vector<float>& values) {
    const Vec2f p{(float(x) + 0.5f) / float(region.width),
                  (float(y) + 0.5f) / float(region.height)};
    Vec4f sum{};
    int taken = 0;
    for (const float v : values) {
        if (!(v > 0))
            continue;
        const Vec4f s = in.sample(c.x + (p.x - c.x) / v, c.y + (p.y - c.y) / v);
        sum = {sum.x + s.x, sum.y + s.y, sum.z + s.z, sum.w + s.w};
        ++taken;
    }
    if (taken == 0)
        return in.sample(p.x, p.y);
    const float k = float(taken);
    return {sum.x / k, sum.y / k, sum.z / k, sum.w / k};
}

struct ModuleEffectKernel : ::testing::Test {
    void SetUp() override {
        device = test::poclDevice();
        ASSERT_TRUE(device && device->usable()) << "no usable OpenCL device";
        parameterBlock = device->allocate(4096, 0, kDeviceMemory);
        valueBlock = device->allocate(16384, 0, kDeviceMemory);
        ASSERT_TRUE(parameterBlock && valueBlock);
        ASSERT_TRUE(
            parameters.bindBlock(parameterBlock->handle, kDeviceMemory, 4096, *device, false));
        values = MemoryRef(valueBlock->handle, kDeviceMemory, 16384, *device);
        ASSERT_TRUE(program.build(
            *device, KernelSource::of(ShaderRegistry::instance().moduleEffectShader()), 0));
    }
    void TearDown() override {
        program.release();
        parameters.release();
        if (parameterBlock)
            parameterBlock->release(*parameterBlock);
        if (valueBlock)
            valueBlock->release(*valueBlock);
    }

    // Runs the kernel over `region` of a sentinel-filled 13 x 7 output and reads it back.
    std::vector<float> run(const test::SampledImage& in, const OutputRegion& region, Vec2f centre,
                           std::vector<float> samples) {
        TextureHandle input, output;
        EXPECT_TRUE(
            input.create(*device, 0, "in", {0, 0, kW, kH}, 1, in.addressMode, in.addressMode));
        EXPECT_TRUE(output.create(*device, 0, "out", {0, 0, kW, kH}, 0, 0, 0));
        std::vector<float> pixels(std::size_t(kW) * kH * 4, kSentinel);
        EXPECT_EQ(test::writeImage(device->queue(), asOpenClTexture(input)->objects().image(), kW,
                                   kH, kW * 16, in.pixels.data()),
                  CL_SUCCESS);
        EXPECT_EQ(test::writeImage(device->queue(), asOpenClTexture(output)->objects().image(), kW,
                                   kH, kW * 16, pixels.data()),
                  CL_SUCCESS);
        if (!samples.empty())
            device->copy(values, MemoryRef::host(samples.data(), samples.size() * 4),
                         samples.size() * 4, false);
        const Block block{0,
                          region.width,
                          region.height,
                          0,
                          0,
                          0,
                          0,
                          centre.x,
                          centre.y,
                          std::int32_t(samples.size())};
        const TextureBinding bindings[] = {{TextureBinding::kRead, &input, false},
                                           {TextureBinding::kWritten, &output, false}};
        const BufferBinding buffers[] = {{&values, false}};
        OwnedMemoryRef constants;
        program.launch(*device, 0, region, parameters, &block, sizeof block, constants, bindings,
                       bindings[0], buffers);
        EXPECT_TRUE(currentErrorContext().isClear());
        output.read(*device, kW, kH, kW * 16, MemoryRef::host(pixels.data(), pixels.size() * 4));
        return pixels;
    }

    // Inside the region the reference within 1e-5, outside it the sentinel untouched.
    void expectMatches(const std::vector<float>& out, const test::SampledImage& in,
                       const OutputRegion& region, Vec2f centre,
                       const std::vector<float>& samples) {
        for (std::int32_t y = 0; y < kH; ++y)
            for (std::int32_t x = 0; x < kW; ++x) {
                const float* got = &out[(std::size_t(y) * kW + std::size_t(x)) * 4];
                if (x >= region.width || y >= region.height) {
                    for (int c = 0; c < 4; ++c)
                        ASSERT_EQ(got[c], kSentinel) << x << "," << y << " outside the region";
                    continue;
                }
                const Vec4f want = reference(in, x, y, region, centre, samples);
                const float expected[] = {want.x, want.y, want.z, want.w};
                for (int c = 0; c < 4; ++c)
                    ASSERT_NEAR(got[c], expected[c], 1e-5f)
                        << x << "," << y << " channel " << c << " mode " << in.addressMode;
            }
    }

    std::shared_ptr<OpenClDevice> device;
    std::unique_ptr<GpuBufferHandle> parameterBlock, valueBlock;
    OwnedMemoryRef parameters;
    MemoryRef values;
    OpenClShaderProgram program;
};

TEST_F(ModuleEffectKernel, AveragesTheInputScaledByEachPositiveValueInEveryAddressMode) {
    // Values below 1 read outside the picture, which the address mode decides; zero, negative
    // and not-a-number values take no part.
    const std::vector<float> samples = {1.0f, 0.6f, 2.5f, 0.0f, -1.5f, 1.3f, std::nanf("")};
    const OutputRegion region{0, 0, 11, 5};
    const Vec2f centre{0.3f, 0.65f};
    for (const std::int32_t mode : {0, 1, 2, 3}) {
        const test::SampledImage in{kW, kH, asymmetricPattern(), mode};
        expectMatches(run(in, region, centre, samples), in, region, centre, samples);
    }
}

TEST_F(ModuleEffectKernel, WithoutAPositiveValueEachPixelIsTheInputsOwn) {
    const test::SampledImage in{kW, kH, asymmetricPattern(), 0};
    const OutputRegion region{0, 0, kW, kH};
    for (const std::vector<float>& samples : {std::vector<float>{}, std::vector<float>{0, -2}}) {
        const std::vector<float> out = run(in, region, {0.8f, 0.1f}, samples);
        expectMatches(out, in, region, {0.8f, 0.1f}, samples);
        // Over the input's own size that is a copy.
        EXPECT_NEAR(out[(2 * kW + 9) * 4 + 1], in.pixels[(2 * kW + 9) * 4 + 1], 1e-6f);
    }
}

} // namespace
} // namespace me
