/*
 * Makes PTX into a loaded module and runs its kernels on a device's stream. A build picks the PTX
 * image for the device's capability, finds the process-wide slot for the context and code, and
 * under that slot's lock loads a cached binary or links the PTX afresh. It then looks up one
 * function per pixel form. A launch queues the parameter upload, gathers the argument addresses,
 * starts the function for the pixel type and waits for the device. It relies on the functions and
 * the launch shape that a successful build stored.
 */
#include "gpu/backends/cuda/cuda_program.h"

#include "gpu/backends/cache/program_cache.h"
#include "gpu/backends/cuda/cuda_checked.h"
#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/backends/cuda/cuda_lines.h"
#include "gpu/backends/cuda/cuda_program_cache.h"
#include "gpu/backends/devices/memory_ref.h"
#include "messages/gpu_cuda.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace me {
namespace {

using namespace cuda;

constexpr ErrorCode kNoProgramImage{801000};
constexpr std::size_t kLogBytes = 1024;

// The option slots of a link or module load: the driver writes its answers into them.
struct JitOptions {
    // The option values point into this buffer, so a JitOptions must not be copied or moved once
    // built, and it must outlive the link state that writes to it.
    std::array<char, kLogBytes> log{};
    std::array<CUjit_option, 3> options{};
    std::array<void*, 3> values{};
    unsigned count = 0;
    unsigned logSizeSlot = 0;

    // With the wall time the slots are 0 time, 1 log, 2 log size, which fills the arrays; without
    // it the log is slot 0 and its size slot 1.
    explicit JitOptions(bool withWallTime) {
        if (withWallTime)
            add(CU_JIT_WALL_TIME, nullptr);
        add(CU_JIT_ERROR_LOG_BUFFER, log.data());
        logSizeSlot = count;
        // This slot works both ways: it carries the buffer's capacity in, as a number cast to a
        // pointer, and the driver overwrites it with the length of the log.
        add(CU_JIT_ERROR_LOG_BUFFER_SIZE_BYTES, reinterpret_cast<void*>(std::uintptr_t(kLogBytes)));
    }
    void add(CUjit_option option, void* value) {
        options[count] = option;
        values[count] = value;
        ++count;
    }
    // The wall time arrives as a float in the low bytes of its slot.
    float wallTime() const {
        float milliseconds = 0;
        // Slot 0 is the time only when the object was built with the wall time; otherwise it holds
        // the log's address and this result means nothing.
        std::memcpy(&milliseconds, &values[0], sizeof milliseconds);
        return milliseconds;
    }
    std::string logText() const {
        return jitLogText(log, reinterpret_cast<std::uintptr_t>(values[logSizeSlot]));
    }
};

void logIfEnabled(const LocalizedText& text) {
    if (isLogEnabled(kTraceLogChannel))
        logText(kTraceLogChannel, text);
}

// Rounds up, so a partly covered block still counts: 1080 rows in blocks of 16 give (1080 + 15) /
// 16 = 68, the last block half used.
std::int32_t blocksOver(std::int32_t n, std::int32_t block) {
    // 64 bits: n + block - 1 overflows 32 bits near the top of the range.
    return n <= 0 ? 0 : std::int32_t((std::int64_t(n) + block - 1) / block);
}

// A missing view and a view without a block both become a null kernel argument, so the argument
// keeps its position in the list.
void* deviceAddressIfHeld(const MemoryRef* view) {
    return view && view->blockHandle() ? deviceAddressOf(*view) : nullptr;
}

} // namespace

CudaModuleSlot& cudaModuleSlot(CUcontext context, std::string_view code) {
    static Mutex tableLock;
    static std::map<CudaModuleKey, CudaModuleSlot> table;
    // Held for the lookup only. Linking and loading run under the slot's own lock, so a slow build
    // of one code does not hold up builds of others.
    const ScopedLock held = tableLock.lock();
    const CudaModuleKey key{std::uint64_t(reinterpret_cast<std::uintptr_t>(context)),
                            std::string(code), 0};
    // An existing slot is returned untouched. References into a std::map survive later insertions,
    // so callers may keep using the slot after this lock is gone.
    return table.try_emplace(key).first->second;
}

// For a region of 1920 x 1080, shape 1 gives blocks of 1 x 1024 in a grid of 1920 x 2, shape 2
// gives 1024 x 1 in 2 x 1080, and any other shape gives 16 x 16 in 120 x 68.
CudaLaunchGeometry cudaLaunchGeometry(std::int32_t launchShape, const OutputRegion& region) {
    constexpr std::int32_t kLine = 1024;
    constexpr std::int32_t kSquare = 16;
    switch (launchShape) {
    case 1:
        return {1, kLine, std::max(region.width, 0), blocksOver(region.height, kLine)};
    case 2:
        return {kLine, 1, blocksOver(region.width, kLine), std::max(region.height, 0)};
    default:
        return {kSquare, kSquare, blocksOver(region.width, kSquare),
                blocksOver(region.height, kSquare)};
    }
}

std::string jitLogText(std::span<const char> buffer, std::uintptr_t reportedLength) {
    // A reported length of 2000 for a 1024-byte buffer is cut to 1024.
    const std::size_t length = std::min<std::uintptr_t>(reportedLength, buffer.size());
    const std::string_view text(buffer.data(), length);
    // Drops the terminating zero and whatever follows it; without a zero, find gives npos and
    // substr keeps the whole text.
    return std::string(text.substr(0, text.find('\0')));
}

bool selectPtxImage(std::span<const PtxImage> images, std::int32_t capability,
                    std::uint64_t options, std::string& out) {
    TraceScope scope("SCGP");
    const PtxImage* chosen = nullptr;
    // The loop runs on after a match, so the order of the images decides: for capability 75,
    // minimums of 50, 70, 80 choose 70, but 70, 50 would choose 50. Images should therefore be
    // listed by rising capability.
    if (options == 0)
        for (const PtxImage& image : images)
            if (image.hasText() && image.minCapability <= capability)
                chosen = &image;
    if (chosen) {
        out = loadStoredMessage(chosen->text, 0);
        return true;
    }
    currentErrorContext().report(kNoProgramImage, kNoDetail, module::kGpuPasses,
                                 cuda_line::kNoPtxImage, scope);
    return false;
}

bool linkCudaPtx(const std::string& ptx, ProgramBinary& out) {
    TraceScope scope("SCCC");
    // Declared ahead of the link state because the driver keeps the addresses of these slots and
    // writes to them until the state is destroyed.
    JitOptions jit(true);
    const CudaDriverEntries& driver = cudaDriver();
    CUlinkState state = nullptr;
    // Keeps the raw result of the latest driver call for the failure log, since the checked calls
    // hand back only a bool. The && chain stops at the first failure, so this is that call's code.
    CUresult last = CUDA_SUCCESS;
    const bool linked = checkedDriver(
                            [&] {
                                return last = driver.cuLinkCreate(jit.count, jit.options.data(),
                                                                  jit.values.data(), &state);
                            },
                            cuda_line::kLinkCreate, scope) &&
                        checkedDriver(
                            [&] {
                                return last = driver.cuLinkAddData(
                                           state, CU_JIT_INPUT_PTX, const_cast<char*>(ptx.data()),
                                           ptx.size(), nullptr, 0, nullptr, nullptr);
                            },
                            cuda_line::kLinkAddData, scope) &&
                        checkedDriver(
                            [&] {
                                void* binary = nullptr;
                                std::size_t size = 0;
                                last = driver.cuLinkComplete(state, &binary, &size);
                                // The binary belongs to the link state, which goes below.
                                if (last == CUDA_SUCCESS) {
                                    const auto* bytes = static_cast<const std::uint8_t*>(binary);
                                    // Copied here because destroying the link state frees the
                                    // driver's memory. A failed link leaves `out` as it was.
                                    out.assign(bytes, bytes + size);
                                }
                                return last;
                            },
                            cuda_line::kLinkComplete, scope);
    if (linked)
        logIfEnabled(LocalizedText(msg::kCudaLinked).argDouble('t', jit.wallTime()));
    else
        logIfEnabled(LocalizedText(msg::kCudaLinkFailed)
                         .argUInt32('e', std::uint32_t(last), 1)
                         .argString('l', jit.logText()));
    // Runs after failures too: a state that was created must be destroyed even if adding the data
    // or completing the link failed.
    if (state)
        (void)driver.cuLinkDestroy(state);
    return linked;
}

bool loadCudaModule(std::span<const std::uint8_t> binary, bool fromCache, CUmodule& slot) {
    TraceScope scope("SCLM");
    scope.addChar("MC", fromCache ? 'y' : 'n');
    scope.addUInt64("MS", binary.size());
    JitOptions jit(false);
    // The driver writes to a local first, so the shared slot changes only once the load has
    // succeeded.
    CUmodule module = nullptr;
    if (checkedDriver(
            [&] {
                return cudaDriver().cuModuleLoadDataEx(&module, binary.data(), jit.count,
                                                       jit.options.data(), jit.values.data());
            },
            cuda_line::kModuleLoad, scope)) {
        slot = module;
        return true;
    }
    logIfEnabled(LocalizedText(msg::kCudaModuleNotLoaded).argString('e', jit.logText()));
    return false;
}

const ProgramCache& CudaProgram::cache() const {
    // One user cache serves every program built without its own; it is made on the first call that
    // needs it.
    static const ProgramCache user = ProgramCache::forCuda();
    return cache_ ? *cache_ : user;
}

// The caller must hold slot.creation, because this writes slot.module. On failure the module stays
// null, and a later build of the same code tries again.
bool CudaProgram::buildModule(CudaDevice& device, const KernelSource& kernel,
                              const std::string& ptx, CudaModuleSlot& slot) {
    // Taken once, so that the lookup and the store below use the same device facts. Without a
    // device record the ordinal is -1.
    const CudaDeviceFacts facts = cudaCacheFacts(device.record ? device.record->ordinal : -1);
    ProgramBinary binary;
    {
        // A refused cached binary is replaced by a fresh link; its errors stay here.
        const ErrorScope errors(PendingError::kDrop);
        if (cache().loadCuda(facts, kernel.code, binary) &&
            loadCudaModule(binary, true, slot.module))
            return true;
    }
    // A fresh binary is stored only after it has loaded, so one that the driver refuses never
    // enters the cache. The result of the store is ignored, since the module is usable either way.
    if (!linkCudaPtx(ptx, binary) || !loadCudaModule(binary, false, slot.module))
        return false;
    (void)cache().storeCuda(facts, kernel.code, binary);
    return true;
}

bool CudaProgram::build(CudaDevice& device, const KernelSource& kernel, std::uint64_t options) {
    launchShape_ = kernel.launchShape;
    std::string ptx;
    const std::int32_t capability = device.record ? device.record->computeCapability : 0;
    if (!selectPtxImage(kernel.ptxImages, capability, options, ptx))
        return false;
    CudaModuleSlot& slot = cudaModuleSlot(device.computeContext, kernel.code);
    CUmodule module = nullptr;
    {
        const ScopedLock creation = slot.creation.lock();
        // Tested under the lock: a second build that waited here finds the first one's module and
        // skips the work.
        if (!slot.module && !buildModule(device, kernel, ptx, slot))
            return false;
        // Copied out so that the kernel lookup can run without the lock.
        module = slot.module;
    }
    return getKernels(module, kernel.entryName);
}

bool CudaProgram::getKernels(CUmodule module, std::string_view entryName) {
    TraceScope scope("SCAK");
    // An entry named "Blur" is looked up as "BlurK08" and "BlurK16".
    const std::string first = std::string(entryName).append(kKernel8Suffix);
    const std::string second = std::string(entryName).append(kKernel16Suffix);
    const CudaDriverEntries& driver = cudaDriver();
    const bool found =
        checkedDriver([&] { return driver.cuModuleGetFunction(&kernel8_, module, first.c_str()); },
                      cuda_line::kGetKernel8, scope) &&
        checkedDriver(
            [&] { return driver.cuModuleGetFunction(&kernel16_, module, second.c_str()); },
            cuda_line::kGetKernel16, scope);
    // If either function is missing both are cleared, so a program never keeps just one pixel
    // form.
    if (!found)
        release();
    return found;
}

// The upload is queued, so `parameters` must stay readable until the synchronize at the end; after
// the return the caller may reuse it.
void CudaProgram::launch(CudaDevice& device, std::int32_t gpuPixelType, const OutputRegion& region,
                         const MemoryRef& parameterBuffer, const void* parameters,
                         std::uint64_t parameterSize, const MemoryRef& constantBuffer,
                         std::span<const CudaTextureArg> textures,
                         std::span<const MemoryRef* const> buffers) {
    TraceScope scope("SCEx");
    // Queued on the stream ahead of the launch.
    device.copy(parameterBuffer, MemoryRef::host(const_cast<void*>(parameters), parameterSize),
                parameterSize, true);

    // cuLaunchKernel takes the address of each argument's value, so the values need storage here
    // that lasts until the launch call.
    std::vector<CudaTextureArg> textureArgs(textures.begin(), textures.end());
    std::vector<void*> bufferArgs;
    bufferArgs.reserve(buffers.size());
    for (const MemoryRef* buffer : buffers)
        bufferArgs.push_back(deviceAddressIfHeld(buffer));
    void* parameterArg = deviceAddressOf(parameterBuffer);
    void* constantArg = deviceAddressIfHeld(&constantBuffer);
    // A kernel that declares the constant block reads null, not past the arguments, when there
    // is none.
    void* absent = nullptr;

    // The order is fixed by the kernels' signature: textures, buffers, parameters, constants. The
    // vectors pointed into must not grow after these loops, or the stored addresses would dangle.
    std::vector<void*> arguments;
    arguments.reserve(textureArgs.size() + bufferArgs.size() + 3);
    for (CudaTextureArg& texture : textureArgs)
        arguments.push_back(&texture);
    for (void*& buffer : bufferArgs)
        arguments.push_back(&buffer);
    arguments.push_back(&parameterArg);
    arguments.push_back(constantArg ? &constantArg : &absent);

    const CudaLaunchGeometry g = cudaLaunchGeometry(launchShape_, region);
    const CUfunction function = gpuPixelType == 1 ? kernel8_ : kernel16_;
    (void)checkedDriver(
        [&] {
            // The grid comes before the block size in this call. The 0 asks for no dynamic shared
            // memory, and the last null is for the alternative way to pass arguments, unused here.
            return cudaDriver().cuLaunchKernel(function, unsigned(g.gridX), unsigned(g.gridY), 1,
                                               unsigned(g.blockX), unsigned(g.blockY), 1, 0,
                                               device.stream, arguments.data(), nullptr);
        },
        cuda_line::kLaunchKernel, scope);

    // Both run whatever came before; with an error pending their reports are ignored.
    ErrorContext& errors = currentErrorContext();
    // Reading the last error also resets it, so it does not show up again after a later call.
    if (const cudaError_t last = cudaRuntime().cudaGetLastError(); last != cudaSuccess)
        errors.report(errorCodeFrom(last), kNoDetail, module::kCudaRuntime,
                      cuda_line::kLaunchLastError, scope);
    if (const cudaError_t synced = cudaRuntime().cudaDeviceSynchronize(); synced != cudaSuccess)
        errors.report(errorCodeFrom(synced), kNoDetail, module::kCudaRuntime,
                      cuda_line::kLaunchSynchronize, scope);
}

} // namespace me
