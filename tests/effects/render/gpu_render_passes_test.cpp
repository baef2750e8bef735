/*
 * Checks that an image bound from host memory is downloaded to a CPU image with its width and
 * bytes unchanged.
 */
#include "effects/cpu/cpu_image.h"
#include "effects/render/gpu_render_passes.h"
#include "effects/render/render_context.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

TEST(GpuRenderPasses, DownloadsAHostFrame) {
    GpuRenderPasses passes;
    RenderContext render;
    // Two pixels of four bytes make the 8-byte row, and two rows the 16 bytes below. Each byte
    // differs, so swapped rows or channels would show.
    const ImageDesc desc(pixel::kByte, 1, 8, 0, {0, 0, 2, 2}, {}, 1, 0);
    std::vector<unsigned char> pixels(16);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i);
    render.frame0.bindHostMemory(desc, pixels.data());
    CpuImage out;
    ASSERT_TRUE(passes.downloadToCpu(render, render.frame0, out));
    EXPECT_EQ(out.desc().rect.width, 2);
    EXPECT_EQ(std::memcmp(out.memory().data(), pixels.data(), 16), 0);
}

} // namespace
} // namespace me
