/*
 * Builds a small OpenCL kernel and launches it on a real device through the shader program class.
 * One launch carries a parameter block, two texture bindings and two buffer bindings, of which one
 * texture and one buffer are absent but optional. The output must equal the input plus the value
 * held in the present buffer.
 */
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/passes/core/opencl_device_texture.h"
#include "gpu/passes/core/opencl_shader_program.h"
#include "gpu/passes/core/texture_handle.h"
#include "pocl_device.h"
#include "runtime/errors/error_context.h"
#include "test_program.h"

#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

// Handed to launch as raw bytes with a size, so its layout has to agree with what the kernel
// reads.
struct TestParams {
    float alpha;
    std::int32_t width;
    std::int32_t height;
};

// A binding without a texture runs on the primary binding's texture.
TEST(OpenClShaderProgram, BindsTexturesInOrderAndFallsBackToThePrimary) {
    ME_REQUIRE_POCL(device);
    const OutputRegion region{0, 0, 100, 50};
    TextureHandle input, output;
    ASSERT_TRUE(input.create(*device, 0, "in", region, 0, 0, 0));
    ASSERT_TRUE(output.create(*device, 0, "out", region, 0, 0, 0));
    std::vector<float> pixels(4 * 100 * 50);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float(i % 977);
    // Each row is 100 pixels of four floats, 1600 bytes. The pattern repeats every 977 values, not
    // every 400, so swapped rows would show.
    ASSERT_EQ(test::writeImage(device->queue(), asOpenClTexture(input)->objects().image(), 100, 50,
                               1600, pixels.data()),
              CL_SUCCESS);

    OpenClShaderProgram program;
    ASSERT_TRUE(program.build(*device,
                              {"test_program", test_program::kTestProgramCl, "copyTexture", 0}, 0));
    const auto block = device->allocate(4096, 0, kDeviceMemory);
    ASSERT_TRUE(block);
    OwnedMemoryRef parameters, constants;
    ASSERT_TRUE(parameters.bindBlock(block->handle, kDeviceMemory, 4096, *device, false));
    const TestParams params{0, 100, 50};
    const TextureBinding primary{TextureBinding::kRead, &input, false};
    const TextureBinding bindings[] = {{TextureBinding::kRead, nullptr, true},
                                       {TextureBinding::kWritten, &output, false}};
    const float one = 1;
    const auto addBlock = device->allocate(64, 0, kDeviceMemory);
    ASSERT_TRUE(addBlock);
    MemoryRef add(addBlock->handle, kDeviceMemory, 64, *device);
    // The value is stored 16 bytes into the block, so the sum comes out right only if the kernel
    // receives the view's offset too.
    add.advance(16);
    device->copy(add, MemoryRef::host(const_cast<float*>(&one), 4), 4, false);
    const BufferBinding buffers[] = {{&add, false}, {nullptr, true}};
    program.launch(*device, 0, region, parameters, &params, sizeof params, constants, bindings,
                   primary, buffers);
    ASSERT_TRUE(currentErrorContext().isClear());

    // Expected values are all at least 1, so a pixel that was not written keeps -1 and fails.
    std::vector<float> out(pixels.size(), -1.0f);
    output.read(*device, 100, 50, 1600, MemoryRef::host(out.data(), out.size() * sizeof(float)));
    for (float& p : pixels)
        p += 1; // the first buffer's element at its offset
    EXPECT_EQ(out, pixels);
    // The program and the parameter reference let go before the blocks they used are released.
    program.release();
    parameters.release();
    block->release(*block);
    addBlock->release(*addBlock);
}

} // namespace
} // namespace me
