/*
 * Runs texture transfers and a shader table entry on a real OpenCL device through a full pass
 * context. The first test proves that filling and reading back keep every float, and the second
 * relies on both helpers to show that a failed pass leaves its output alone.
 */
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "pocl_pass_fixture.h"
#include "runtime/errors/error_context.h"

#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

// Yields multiples of one eighth from -3 to 9, which floats hold exactly, so results can be
// compared for equality.
std::vector<float> pattern(int width, int height) {
    std::vector<float> pixels(std::size_t(4 * width * height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float(i % 97) / 8.0f - 3.0f;
    return pixels;
}

TEST(PoclPassContext, FillsAndReadsBackTextures) {
    ME_REQUIRE_POCL_CONTEXT(context);
    TextureHandle texture;
    ASSERT_TRUE(texture.create(context, "t", {0, 0, 13, 7}, 0, 0, 0));
    const std::vector<float> pixels = pattern(13, 7);
    ASSERT_TRUE(test::fillTexture(texture, pixels));
    EXPECT_EQ(test::readTextureFloats(context, texture), pixels);
    EXPECT_EQ(context.scratch.size(), PassContext::kScratchBytes);
    EXPECT_EQ(context.probeBuffer.size(), PassContext::kProbeBufferBytes);
}

// Until its kernel is written an entry fails where the back-end makes the kernel, once.
TEST(PoclShaderExecution, AnEntryWithoutItsKernelFailsLoudlyAndWritesNothing) {
    ME_REQUIRE_POCL_CONTEXT(context);
    const ErrorScope errors(PendingError::kDrop);
    TextureHandle input, output;
    ASSERT_TRUE(input.create(context, "in", {0, 0, 13, 7}, 0, 0, 0));
    ASSERT_TRUE(output.create(context, "out", {0, 0, 13, 7}, 0, 0, 0));
    const std::vector<float> sentinel(4 * 13 * 7, 42.0f);
    ASSERT_TRUE(test::fillTexture(output, sentinel));
    const TextureBinding bindings[] = {{TextureBinding::kRead, &input, false},
                                       {TextureBinding::kWritten, &output, false}};
    unsigned char block[32] = {};
    ShaderEntry& entry = context.shaderTable->entry(92);
    // The entry does have a descriptor, so the failure below comes from making the kernel and not
    // from an unregistered entry.
    ASSERT_NE(entry.descriptor(), nullptr);
    entry.execute(context, block, sizeof block, bindings, {}, {0, 0, 13, 7}, 0.0f);
    const ErrorRecord& top = currentErrorContext().top();
    EXPECT_EQ(top.code, std::uint32_t(CL_INVALID_KERNEL_NAME));
    EXPECT_EQ(top.module, module::kOpenCl);
    EXPECT_EQ(top.line, 176u);
    // Cleared so that the second run shows its own outcome: the failed build is neither tried nor
    // reported again.
    currentErrorContext().clear();
    entry.execute(context, block, sizeof block, bindings, {}, {0, 0, 13, 7}, 0.0f);
    EXPECT_TRUE(currentErrorContext().isClear());
    // A pass that never reaches its launch is not counted.
    EXPECT_EQ(context.passCounter, 0);
    EXPECT_EQ(test::readTextureFloats(context, output), sentinel);
}

} // namespace
} // namespace me
