#pragma once

// Runs one kernel of the plug-in's programs on the PoCL device with a hand-made parameter block,
// and moves pixels in and out of textures and device buffers, for the kernel tests. Programs are
// built once per entry and shared by the process's tests: PoCL builds are slow.

#include "../../backends/opencl/pocl_fixture.h"
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/backend_factory.h"
#include "gpu/passes/core/opencl_device_texture.h"
#include "gpu/passes/core/opencl_shader_program.h"
#include "gpu/passes/core/owned_memory_ref.h"
#include "gpu/passes/core/texture_handle.h"
#include "pocl_pass_fixture.h"
#include "runtime/errors/error_context.h"
#include "runtime/values/vector_math.h"

#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

namespace me::test {

inline ShaderProgram& kernelOf(OpenClDevice& device, int entry) {
    // Never destroyed: the device outlives every test but not the process's exit.
    static auto& built = *new std::map<int, std::unique_ptr<ShaderProgram>>;
    auto& program = built[entry];
    if (!program) {
        shareCompiledPrograms();
        const ShaderDescriptor* shader = ShaderRegistry::instance().forEntry(entry);
        EXPECT_TRUE(shader);
        program = makeShaderProgram(kFrameworkOpenCl, *shader);
        EXPECT_TRUE(program && program->build(device, KernelSource::of(*shader), 0)) << entry;
    }
    return *program;
}

// A block of device memory, returned when the view goes.
class DeviceBuffer {
public:
    DeviceBuffer(OpenClDevice& device, std::uint64_t size)
        : device_(device), block_(device.allocate(size, 0, kDeviceMemory)) {
        EXPECT_TRUE(block_);
        if (block_)
            view_ = MemoryRef(block_->handle, kDeviceMemory, size, device);
    }
    ~DeviceBuffer() {
        if (block_)
            block_->release(*block_);
    }
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;

    MemoryRef& view() { return view_; }
    template <class T>
    void write(const std::vector<T>& values) {
        device_.copy(view_, MemoryRef::host(const_cast<T*>(values.data()), bytes(values)),
                     bytes(values), false);
    }
    template <class T>
    std::vector<T> read(std::size_t count) {
        std::vector<T> values(count);
        device_.copy(MemoryRef::host(values.data(), bytes(values)), view_, bytes(values), false);
        return values;
    }

private:
    template <class T>
    static std::uint64_t bytes(const std::vector<T>& v) {
        return v.size() * sizeof(T);
    }
    OpenClDevice& device_;
    std::unique_ptr<GpuBufferHandle> block_;
    MemoryRef view_;
};

// A kernel whose parameters are the header alone.
struct HeaderOnly {};

// Launches the entry over the region with the header's width and height filled in and `fields`
// after the header.
template <class Fields>
void launchKernel(OpenClDevice& device, int entry, const OutputRegion& region, const Fields& fields,
                  std::span<const TextureBinding> textures,
                  std::span<const BufferBinding> buffers = {}) {
    static DeviceBuffer& parameterBlock = *new DeviceBuffer(device, 4096);
    OwnedMemoryRef parameters, constants;
    parameters = parameterBlock.view();
    constexpr std::size_t kFieldBytes = std::is_empty_v<Fields> ? 0 : sizeof(Fields);
    std::vector<unsigned char> block(28 + kFieldBytes);
    std::memcpy(&block[4], &region.width, 4);
    std::memcpy(&block[8], &region.height, 4);
    std::memcpy(block.data() + 28, &fields, kFieldBytes);
    TextureBinding primary;
    for (const TextureBinding& binding : textures)
        if (!binding.optional) {
            primary = binding;
            break;
        }
    kernelOf(device, entry)
        .launch(device, 0, region, parameters, block.data(), block.size(), constants, textures,
                primary, buffers);
    EXPECT_TRUE(currentErrorContext().isClear()) << entry;
}

// A texture of w x h whose pixels are given as floats, four per pixel, rows bottom first.
inline TextureHandle makeTexture(OpenClDevice& device, std::int32_t pixelType, int w, int h,
                                 const std::vector<float>& pixels) {
    TextureHandle t;
    EXPECT_TRUE(t.create(device, pixelType, "test", {0, 0, w, h}, 0, 0, 0));
    std::vector<std::uint16_t> halves;
    const void* data = pixels.data();
    if (pixelType == 1) {
        for (const float p : pixels)
            halves.push_back(floatToHalf(p)); // the tests' values are exact halves
        data = halves.data();
    }
    EXPECT_EQ(writeImage(device.queue(), asOpenClTexture(t)->objects().image(), std::size_t(w),
                         std::size_t(h), std::size_t(w) * (pixelType == 1 ? 8 : 16), data),
              CL_SUCCESS);
    return t;
}

inline std::vector<float> readTexture(OpenClDevice& device, TextureHandle& t) {
    const TextureDesc& desc = *t.texture();
    const auto n = std::size_t(desc.region.width) * std::size_t(desc.region.height) * 4;
    if (desc.pixelType == 1) {
        std::vector<std::uint16_t> halves(n);
        t.read(device, desc.region.width, desc.region.height, std::uint64_t(desc.region.width) * 8,
               MemoryRef::host(halves.data(), n * 2));
        std::vector<float> out;
        for (const std::uint16_t h : halves)
            out.push_back(halfToFloat(h));
        return out;
    }
    std::vector<float> out(n);
    t.read(device, desc.region.width, desc.region.height, std::uint64_t(desc.region.width) * 16,
           MemoryRef::host(out.data(), n * 4));
    return out;
}

// Every channel of a w x h picture against expected(x, y, channel); reports the first miss only.
template <class Expected>
void expectPixels(const std::vector<float>& pixels, int w, int h, Expected expected) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                const float want = expected(x, y, c);
                const float got =
                    pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4 + std::size_t(c)];
                if (got != want) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << got
                                  << ", expected " << want;
                    return;
                }
            }
}

} // namespace me::test
