#pragma once

#include "gpu/backends/devices/kernel_source.h"
#include "gpu/backends/devices/output_region.h"
#include "gpu/backends/opencl/opencl_api.h"
#include "platform/lock.h"
#include "runtime/errors/error_ids.h"

#include <array>
#include <compare>
#include <cstdint>
#include <set>
#include <span>
#include <string>

namespace me {

class MemoryRef;
class OpenClDevice;
class ProgramCache;
class TraceScope;
struct ProgramBlob;

// Programs are shared by code and context, for as long as the process runs.
struct OpenClProgramKey {
    std::uint64_t context = 0;
    std::string code;
    std::uint64_t reserved = 0;
    auto operator<=>(const OpenClProgramKey&) const = default;
};

// One entry of the program table. `creation` serialises making, building and storing the
// program, so that two renders never build one code on one context at once.
struct OpenClProgramSlot {
    Mutex creation;
    cl_program program = nullptr;
    // Some drivers compile a kernel only when it first runs and only then put it into the
    // program's binary: after a kernel's first launch a binary that changed is stored again,
    // so that the next process starts with every kernel this one ran.
    std::size_t storedDigest = 0;
    // Built from a cached binary, which an older build of the source may have stored.
    bool fromCache = false;
    std::set<std::string> launched;
};

// The process's slot of (context, code); made empty when new. The slot stays where it is.
OpenClProgramSlot& openClProgramSlot(std::uint64_t context, std::string_view code,
                                     std::uint64_t options);

// The work sizes of a two-dimensional launch.
struct LaunchGeometry {
    std::array<std::size_t, 2> global{};
    std::array<std::size_t, 2> local{};
};

// The geometry of a launch shape from the kernel's preferred multiple and work-group size; a
// work-group size below the multiple makes narrower groups, never empty ones.
LaunchGeometry launchGeometry(std::int32_t launchShape, std::uint64_t multiple,
                              std::uint64_t groupSize, const OutputRegion& region);

// A texture as a kernel argument: its image, and its sampler when the kernel reads it.
struct OpenClTextureArg {
    cl_mem image = nullptr;
    cl_sampler sampler = nullptr;
    bool read = true;
};

// One kernel made ready for one OpenCL device. It owns only its kernel; the program lives in
// the process's program table.
class OpenClProgram {
public:
    // `cache` null: the user's compiled-program cache.
    explicit OpenClProgram(const ProgramCache* cache = nullptr) : cache_(cache) {}

    // Options other than 0 skip the cache and build an empty source.
    bool build(OpenClDevice& device, const KernelSource& kernel, std::uint64_t options);
    // Binds textures, buffers and the parameter block, runs the kernel over the region and
    // waits for it.
    void launch(OpenClDevice& device, const OutputRegion& region, const MemoryRef& parameterBuffer,
                const void* parameters, std::uint64_t parameterSize,
                std::span<const OpenClTextureArg> textures,
                std::span<const MemoryRef* const> buffers);
    // Releases the kernel; the program stays in the table.
    void release();

    // The two steps of a launch on their own.
    void setKernelArgs(OpenClDevice& device, const MemoryRef& parameterBuffer,
                       const void* parameters, std::uint64_t parameterSize,
                       std::span<const OpenClTextureArg> textures,
                       std::span<const MemoryRef* const> buffers);
    LaunchGeometry queryWorkGroup(OpenClDevice& device, const OutputRegion& region);

    cl_kernel kernel() const { return kernel_; }
    cl_program program() const { return slot_ ? slot_->program : nullptr; }

private:
    bool buildFromCache(OpenClDevice& device, const KernelSource& kernel);
    bool buildFromSource(OpenClDevice& device, const KernelSource& kernel, std::uint64_t options);
    void storeBinary(OpenClDevice& device, std::string_view code);
    void noteLaunched(OpenClDevice& device);
    const ProgramCache& cache() const;

    const ProgramCache* cache_;
    OpenClProgramSlot* slot_ = nullptr;
    std::string code_;
    std::string entryName_;
    cl_kernel kernel_ = nullptr;
    std::int32_t launchShape_ = 0;
    bool cached_ = false; // built with options 0, so its binary belongs in the cache
};

// The build of a program for the device, with its options; logs the build log on failure.
bool buildOpenClProgram(OpenClDevice& device, std::string_view code, cl_program program);
// A program from a cached binary; true when OpenCL accepted the binary.
bool createOpenClProgramFromBinary(const ProgramBlob& blob, OpenClDevice& device, cl_program& out);
// A program from the stored source (none when options is not 0); null on failure.
bool createOpenClProgram(OpenClDevice& device, StoredMessage source, std::uint64_t options,
                         cl_program& out);
bool createOpenClKernel(cl_program program, std::string_view name, cl_kernel& out);

namespace opencl_line {
inline constexpr SourceLine kCreateProgram{108};
inline constexpr SourceLine kBuildProgram{146};
inline constexpr SourceLine kCreateKernel{176};
inline constexpr SourceLine kImageArg{222};
inline constexpr SourceLine kSamplerArg{225};
inline constexpr SourceLine kBufferArg{240};
inline constexpr SourceLine kOffsetArg{242};
inline constexpr SourceLine kParameterArg{249};
inline constexpr SourceLine kPreferredMultiple{260};
inline constexpr SourceLine kWorkGroupSize{279};
inline constexpr SourceLine kEnqueueKernel{306};
inline constexpr SourceLine kFinishKernel{308};
} // namespace opencl_line

} // namespace me
