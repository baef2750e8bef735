#pragma once

// Launches single kernels of the plug-in's programs on the PoCL device, without shader
// execution, so each kernel can be checked on its own. Programs are built once per process.

#include "../../backends/opencl/pocl_fixture.h"
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/opencl_device_texture.h"
#include "gpu/passes/core/opencl_shader_program.h"
#include "gpu/passes/core/owned_memory_ref.h"
#include "gpu/passes/core/texture_handle.h"
#include "runtime/errors/error_context.h"
#include "texel_reference.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace me::test {

// The 28 bytes in front of every parameter block, as shader execution fills them.
struct BlockHeader {
    float value = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t effectFlag = 0;
    std::int32_t passIndex = 0;
    std::int32_t pixelX = 0;
    std::int32_t pixelY = 0;
};
static_assert(sizeof(BlockHeader) == 28);

class KernelRunner {
public:
    // Null when the process has no usable OpenCL device.
    static KernelRunner* instance() {
        static KernelRunner* runner = [] {
            auto device = poclDevice();
            return device && device->usable() ? new KernelRunner(std::move(device)) : nullptr;
        }();
        return runner;
    }

    OpenClDevice& device() { return *device_; }

    // A float texture holding the picture.
    TextureHandle upload(const Picture& picture, std::int32_t filter, std::int32_t addressMode) {
        TextureHandle handle;
        EXPECT_TRUE(handle.create(*device_, 0, "picture", {0, 0, picture.width, picture.height},
                                  filter, addressMode, addressMode));
        if (handle.texture()) {
            EXPECT_EQ(writeImage(device_->queue(), asOpenClTexture(handle)->objects().image(),
                                 std::size_t(picture.width), std::size_t(picture.height),
                                 std::size_t(picture.width) * sizeof(Texel), picture.texels.data()),
                      CL_SUCCESS);
        }
        return handle;
    }

    Picture download(TextureHandle& handle) {
        const OutputRegion& r = handle.texture()->region;
        Picture picture(r.width, r.height);
        handle.read(*device_, r.width, r.height, std::uint64_t(r.width) * sizeof(Texel),
                    MemoryRef::host(picture.texels.data(), picture.texels.size() * sizeof(Texel)));
        return picture;
    }

    // Runs the kernel of a shader-table entry once over the region; the block starts with a
    // BlockHeader whose width and height are set here.
    template <typename Block>
    void run(int entry, Block block, std::initializer_list<TextureHandle*> inputs,
             TextureHandle& output, const OutputRegion& region) {
        static_assert(sizeof(Block) >= sizeof(BlockHeader));
        auto& header = reinterpret_cast<BlockHeader&>(block);
        header.width = region.width;
        header.height = region.height;
        std::vector<TextureBinding> bindings;
        for (TextureHandle* input : inputs)
            bindings.push_back({TextureBinding::kRead, input, false});
        bindings.push_back({TextureBinding::kWritten, &output, false});
        program(entry).launch(*device_, 0, region, parameters_, &block, sizeof block, constants_,
                              bindings, bindings.front(), {});
        EXPECT_TRUE(currentErrorContext().isClear()) << "entry " << entry;
    }

private:
    explicit KernelRunner(std::shared_ptr<OpenClDevice> device) : device_(std::move(device)) {
        block_ = device_->allocate(4096, 0, kDeviceMemory);
        if (block_)
            (void)parameters_.bindBlock(block_->handle, kDeviceMemory, 4096, *device_, false);
    }

    OpenClShaderProgram& program(int entry) {
        auto& slot = programs_[entry];
        if (!slot) {
            slot = std::make_unique<OpenClShaderProgram>();
            const ShaderDescriptor* kernel = ShaderRegistry::instance().forEntry(entry);
            EXPECT_TRUE(kernel && slot->build(*device_, KernelSource::of(*kernel), 0))
                << "entry " << entry;
        }
        return *slot;
    }

    std::shared_ptr<OpenClDevice> device_;
    std::unique_ptr<GpuBufferHandle> block_; // kept for the process, like the device
    OwnedMemoryRef parameters_;
    OwnedMemoryRef constants_;
    std::map<int, std::unique_ptr<OpenClShaderProgram>> programs_;
};

// Every texel of the region within the tolerance of the reference, and every texel outside it
// still the sentinel.
inline void expectRegion(const Picture& out, const Picture& expected, const OutputRegion& region,
                         float tolerance, float sentinel) {
    int mismatches = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (std::size_t c = 0; c < 4; ++c) {
                const bool inside = x < region.width && y < region.height;
                const float want = inside ? expected.at(x, y)[c] : sentinel;
                const float got = out.at(x, y)[c];
                const bool ok = tolerance == 0 ? got == want : std::fabs(got - want) <= tolerance;
                if (!ok && ++mismatches <= 5)
                    ADD_FAILURE() << "texel (" << x << ", " << y << ") channel " << c << ": " << got
                                  << ", expected " << want;
            }
    EXPECT_EQ(mismatches, 0);
}

} // namespace me::test

#define ME_REQUIRE_KERNEL_RUNNER(runner)                                                           \
    ::me::test::KernelRunner* runner = ::me::test::KernelRunner::instance();                       \
    ASSERT_TRUE(runner) << "no usable OpenCL device"
