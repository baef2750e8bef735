#pragma once

#include "gpu/backends/cache/program_blob.h"
#include "gpu/backends/cuda/cuda_abi.h"
#include "gpu/backends/devices/kernel_source.h"
#include "gpu/backends/devices/output_region.h"
#include "platform/lock.h"

#include <compare>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace me {

class CudaDevice;
class MemoryRef;
class ProgramCache;

// Modules are shared by context and program code, for as long as the process runs.
struct CudaModuleKey {
    std::uint64_t context = 0;
    std::string code;
    std::int64_t reserved = 0;
    auto operator<=>(const CudaModuleKey&) const = default;
};

// One entry of the module table. `creation` serialises linking and loading, so that two
// builds of one code on one context never write the module at once.
struct CudaModuleSlot {
    Mutex creation;
    cuda::CUmodule module = nullptr;
};

// The process's slot of (context, code); made empty when new. The slot stays where it is.
CudaModuleSlot& cudaModuleSlot(cuda::CUcontext context, std::string_view code);

// The blocks and grid of a launch; z is 1 in both.
struct CudaLaunchGeometry {
    std::int32_t blockX = 0;
    std::int32_t blockY = 0;
    std::int32_t gridX = 0;
    std::int32_t gridY = 0;
};

// Shape 1: one block column of 1024 per column of the region; shape 2: one block row of 1024
// per row; any other shape: 16 x 16 blocks over the region. An empty or negative side gives a
// grid side of 0, which the launch refuses.
CudaLaunchGeometry cudaLaunchGeometry(std::int32_t launchShape, const OutputRegion& region);

// A texture as a kernel argument: the address of its pixels, its texture object, its row
// pitch in pixels and its size, which kernels read as OpenCL's image queries give it.
struct CudaTextureArg {
    std::uint64_t address = 0;
    std::uint64_t object = 0;
    std::uint64_t pitchPixels = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
static_assert(sizeof(CudaTextureArg) == 32);

// The two kernels of each entry: for 8-byte (half) pixels and for 16-byte (float) pixels.
inline constexpr std::string_view kKernel8Suffix = "K08";
inline constexpr std::string_view kKernel16Suffix = "K16";

// The PTX text of the last image that suits a device of the capability (major x 10 + minor);
// an image without a text suits no device. None, or options other than 0, is error 801000.
bool selectPtxImage(std::span<const PtxImage> images, std::int32_t capability,
                    std::uint64_t options, std::string& out);
// Links PTX into a device binary for the current context; logs the linker's error log. The
// linker reads the text up to its terminating zero, which it is given.
bool linkCudaPtx(const std::string& ptx, ProgramBinary& out);
// Loads a binary as a module into the slot; the slot is left as it was on failure.
bool loadCudaModule(std::span<const std::uint8_t> binary, bool fromCache, cuda::CUmodule& slot);
// A driver's error log: what the buffer holds, up to the length the driver reported and never
// past the buffer.
std::string jitLogText(std::span<const char> buffer, std::uintptr_t reportedLength);

// One kernel made ready for one CUDA device, in both pixel forms. It owns no module: modules
// live in the process's module table. It runs in the render's context, which it never pushes.
class CudaProgram {
public:
    // `cache` null: the user's compiled-program cache.
    explicit CudaProgram(const ProgramCache* cache = nullptr) : cache_(cache) {}

    // Options other than 0 find no PTX image.
    bool build(CudaDevice& device, const KernelSource& kernel, std::uint64_t options);
    // Uploads the parameters, runs the kernel of the pixel type once over the region on the
    // device's stream and waits for the device. A constant buffer without a block is left out.
    void launch(CudaDevice& device, std::int32_t gpuPixelType, const OutputRegion& region,
                const MemoryRef& parameterBuffer, const void* parameters,
                std::uint64_t parameterSize, const MemoryRef& constantBuffer,
                std::span<const CudaTextureArg> textures,
                std::span<const MemoryRef* const> buffers);
    void release() {
        kernel8_ = nullptr;
        kernel16_ = nullptr;
    }

    cuda::CUfunction kernel8() const { return kernel8_; }
    cuda::CUfunction kernel16() const { return kernel16_; }

private:
    bool buildModule(CudaDevice& device, const KernelSource& kernel, const std::string& ptx,
                     CudaModuleSlot& slot);
    bool getKernels(cuda::CUmodule module, std::string_view entryName);
    const ProgramCache& cache() const;

    const ProgramCache* cache_;
    cuda::CUfunction kernel8_ = nullptr;
    cuda::CUfunction kernel16_ = nullptr;
    std::int32_t launchShape_ = 0;
};

} // namespace me
