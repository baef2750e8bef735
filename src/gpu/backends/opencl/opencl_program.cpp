/*
 * Turns kernel source or a cached binary into an OpenCL program, makes a kernel from it and
 * launches that over a region. Programs live in a table shared by the process, while an
 * OpenClProgram holds a kernel of its own and a pointer to its slot. build picks the slot and
 * fills it under the slot's lock; launch then binds the arguments, chooses the work sizes, runs
 * the kernel and waits. After a kernel's first run the binary is compared with the stored one and
 * saved again if it changed. build must have succeeded before launch, which uses the kernel
 * unchecked.
 */
#include "gpu/backends/opencl/opencl_program.h"

#include "gpu/backends/cache/program_cache.h"
#include "gpu/backends/devices/memory_ref.h"
#include "gpu/backends/opencl/opencl_checked.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "messages/gpu_devices.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <functional>
#include <map>

namespace me {
namespace {

// Stands in for the preferred multiple or the work-group size when the driver does not answer.
constexpr std::uint64_t kUnknownWorkGroupSize = 16;

void logIfEnabled(const LocalizedText& text) {
    if (isLogEnabled(kTraceLogChannel))
        logText(kTraceLogChannel, text);
}

cl_device_id deviceId(const OpenClDevice& device) {
    return device.record() ? device.record()->info.device : nullptr;
}

// What the cache is told about the device. Loading and storing both go through here, so they
// describe the device alike. A device without a record gives default facts, and a failed vendor
// query leaves the default vendor id.
OpenClDeviceFacts deviceFacts(const OpenClDevice& device) {
    OpenClDeviceFacts facts;
    if (!device.record())
        return facts;
    const OpenClDeviceInfo& info = device.record()->info;
    cl_uint vendor = 0;
    if (openClApi().clGetDeviceInfo(info.device, CL_DEVICE_VENDOR_ID, sizeof vendor, &vendor,
                                    nullptr) == CL_SUCCESS)
        facts.vendorId = vendor;
    facts.name = info.deviceName;
    facts.driverVersion = info.driverVersion;
    return facts;
}

// The binary of a one-device program; empty when OpenCL gives none.
ProgramBinary programBinary(cl_program program) {
    OpenClApi& cl = openClApi();
    cl_uint devices = 0;
    if (cl.clGetProgramInfo(program, CL_PROGRAM_NUM_DEVICES, sizeof devices, &devices, nullptr) !=
            CL_SUCCESS ||
        devices != 1)
        return {};
    std::size_t size = 0;
    if (cl.clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof size, &size, nullptr) !=
            CL_SUCCESS ||
        size == 0)
        return {};
    ProgramBinary binary(size);
    // This query takes an array with one pointer per device and writes through those pointers. The
    // size passed is therefore that of one pointer, not of the binary, and a program with more
    // than one device has to be turned away above.
    unsigned char* data = binary.data();
    if (cl.clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof data, &data, nullptr) !=
        CL_SUCCESS)
        return {};
    return binary;
}

// Compared only with other digests of the same process, which matters because std::hash need not
// give the same value in another run.
std::size_t digest(std::span<const std::uint8_t> bytes) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The smallest multiple of d that is not below n. For n = 1000 and d = 64, 1063 less its remainder
// 39 gives 1024; n = 1024 stays 1024. A divisor of 0 gives 0 instead of a division by zero.
std::uint64_t roundUp(std::uint64_t n, std::uint64_t d) {
    return d == 0 ? 0 : (d + n - 1) - (d + n - 1) % d;
}

} // namespace

// The table lock covers just the lookup. The reference may be used after it is released, because a
// std::map does not move its nodes and no entry is erased; what is inside the slot is guarded by
// the slot's own lock.
OpenClProgramSlot& openClProgramSlot(std::uint64_t context, std::string_view code,
                                     std::uint64_t /*options*/) {
    static Mutex tableLock;
    static std::map<OpenClProgramKey, OpenClProgramSlot> table;
    const ScopedLock held = tableLock.lock();
    return table.try_emplace(OpenClProgramKey{context, std::string(code), 0}).first->second;
}

LaunchGeometry launchGeometry(std::int32_t launchShape, std::uint64_t multiple,
                              std::uint64_t groupSize, const OutputRegion& region) {
    const std::uint64_t w = std::uint64_t(std::int64_t(region.width));
    const std::uint64_t h = std::uint64_t(std::int64_t(region.height));
    const std::uint64_t m = std::max<std::uint64_t>(multiple, 1);
    LaunchGeometry g;
    switch (launchShape) {
    case 0: {
        // The group is as wide as the multiple, and the rest of the group size becomes its height.
        // With multiple 64 and group size 16 the width is cut to 16 and the height is 1.
        const std::uint64_t x = std::max<std::uint64_t>(std::min(m, groupSize), 1);
        const std::uint64_t y = std::max<std::uint64_t>(groupSize / x, 1);
        g.local = {x, y};
        g.global = {roundUp(w, x), roundUp(h, y)};
        break;
    }
    // Shapes 1 and 2 launch a single column or a single row, with the multiple as the group
    // length. They ignore groupSize, which is why queryWorkGroup does not ask for it.
    case 1:
        g.local = {1, m};
        g.global = {1, roundUp(h, m)};
        break;
    case 2:
        g.local = {m, 1};
        g.global = {roundUp(w, m), 1};
        break;
    default:
        break;
    }
    return g;
}

bool buildOpenClProgram(OpenClDevice& device, std::string_view code, cl_program program) {
    TraceScope scope("SOBP");
    OpenClApi& cl = openClApi();
    const cl_device_id id = deviceId(device);
    const std::string options = device.record() ? device.record()->info.buildOptions() : "";
    // Kept outside the lambda so that the message below can still report the driver's code.
    cl_int error = CL_SUCCESS;
    if (checkedCl(
            [&] {
                error = cl.clBuildProgram(program, 1, &id, options.c_str(), nullptr, nullptr);
                return error;
            },
            opencl_line::kBuildProgram, scope))
        return true;
    // The first call asks for the log's length, the second fetches it. If the length query fails,
    // the size stays 0 and the message goes out with an empty log.
    std::size_t size = 0;
    (void)cl.clGetProgramBuildInfo(program, id, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string log(size, '\0');
    if (size != 0)
        (void)cl.clGetProgramBuildInfo(program, id, CL_PROGRAM_BUILD_LOG, size, log.data(),
                                       nullptr);
    // OpenCL counts the terminating zero in the length. Cutting at the first zero byte removes it;
    // when there is none, find returns npos and the minimum keeps the whole log.
    log.resize(std::min(log.size(), log.find('\0')));
    logIfEnabled(LocalizedText(msg::kOpenClProgramNotBuilt)
                     .argUInt32('e', std::uint32_t(error), 1)
                     .argString('n', code)
                     .argString('b', log));
    return false;
}

// Two results count here: error for the call and status for the binary on this device. The call
// does not go through checkedCl, as a refused binary is an expected outcome that leads to a build
// from source. An accepted binary must still be built before it can give kernels.
bool createOpenClProgramFromBinary(const ProgramBlob& blob, OpenClDevice& device, cl_program& out) {
    const cl_device_id id = deviceId(device);
    const std::size_t length = blob.data.size();
    const unsigned char* bytes = blob.data.data();
    cl_int status = CL_SUCCESS;
    cl_int error = CL_SUCCESS;
    out = openClApi().clCreateProgramWithBinary(device.context(), 1, &id, &length, &bytes, &status,
                                                &error);
    return out && error == CL_SUCCESS && status == CL_SUCCESS;
}

bool createOpenClProgram(OpenClDevice& device, StoredMessage source, std::uint64_t options,
                         cl_program& out) {
    TraceScope scope("SOCP");
    const std::string text = options == 0 ? loadStoredMessage(source, 0) : std::string();
    const char* pointer = text.c_str();
    const std::size_t length = text.size();
    cl_int error = CL_SUCCESS;
    out = nullptr;
    if (checkedCl(
            [&] {
                out = openClApi().clCreateProgramWithSource(device.context(), 1, &pointer, &length,
                                                            &error);
                return error;
            },
            opencl_line::kCreateProgram, scope))
        return true;
    // For buildFromSource this is the slot's program, and a null there lets a later build try
    // again.
    out = nullptr;
    logIfEnabled(
        LocalizedText(msg::kOpenClProgramNotCreated).argUInt32('e', std::uint32_t(error), 1));
    return false;
}

bool createOpenClKernel(cl_program program, std::string_view name, cl_kernel& out) {
    TraceScope scope("SOCK");
    // OpenCL wants a terminated string, which a string_view does not promise.
    const std::string entry(name);
    cl_int error = CL_SUCCESS;
    out = nullptr;
    if (checkedCl(
            [&] {
                out = openClApi().clCreateKernel(program, entry.c_str(), &error);
                return error;
            },
            opencl_line::kCreateKernel, scope))
        return true;
    out = nullptr;
    logIfEnabled(LocalizedText(msg::kOpenClKernelNotCreated)
                     .argUInt32('e', std::uint32_t(error), 1)
                     .argString('n', name));
    return false;
}

// The user's cache is made on the first call and then shared by the programs that were given no
// cache of their own.
const ProgramCache& OpenClProgram::cache() const {
    static const ProgramCache user = ProgramCache::forOpenCl();
    return cache_ ? *cache_ : user;
}

// Works on locals and touches the slot only after the binary has been built, so a false result
// leaves the slot ready for buildFromSource.
bool OpenClProgram::buildFromCache(OpenClDevice& device, const KernelSource& kernel) {
    ProgramBlob blob;
    if (!cache().loadOpenCl(deviceFacts(device), kernel.code, blob))
        return false;
    cl_program program = nullptr;
    // A binary that OpenCL accepts and then cannot build is replaced from source.
    const ErrorScope errors(PendingError::kDrop);
    // The entry table has no clReleaseProgram: a refused program stays, once per process.
    if (!createOpenClProgramFromBinary(blob, device, program) ||
        !buildOpenClProgram(device, kernel.code, program))
        return false;
    slot_->program = program;
    // Remembering the loaded binary's digest keeps storeBinary from writing the same bytes back.
    slot_->storedDigest = digest(blob.data);
    slot_->fromCache = true;
    return true;
}

bool OpenClProgram::buildFromSource(OpenClDevice& device, const KernelSource& kernel,
                                    std::uint64_t options) {
    // The slot may still hold a cached program that lacks a kernel. Clearing fromCache also tells
    // later builds that a kernel missing from this program is a real error.
    slot_->program = nullptr;
    slot_->fromCache = false;
    if (!createOpenClProgram(device, kernel.source, options, slot_->program) ||
        !buildOpenClProgram(device, kernel.code, slot_->program))
        return false;
    // The cache is asked by device and code, not by options, so only programs built with options 0
    // may go into it.
    if (options == 0)
        storeBinary(device, kernel.code);
    return true;
}

// Callers hold the slot's creation lock. The digest moves on only when the cache took the binary,
// so after a failed store the first launch of another kernel tries again.
void OpenClProgram::storeBinary(OpenClDevice& device, std::string_view code) {
    const ProgramBinary binary = programBinary(slot_->program);
    if (binary.empty())
        return;
    const std::size_t bytes = digest(binary);
    if (bytes != slot_->storedDigest && cache().storeOpenCl(deviceFacts(device), code, binary))
        slot_->storedDigest = bytes;
}

bool OpenClProgram::build(OpenClDevice& device, const KernelSource& kernel, std::uint64_t options) {
    launchShape_ = kernel.launchShape;
    cached_ = options == 0;
    code_ = kernel.code;
    entryName_ = kernel.entryName;
    slot_ = &openClProgramSlot(std::uint64_t(reinterpret_cast<std::uintptr_t>(device.context())),
                               kernel.code, options);
    {
        const ScopedLock creation = slot_->creation.lock();
        // The order gives the cheapest way first: a program already in the slot, then the cache,
        // then the source. A second render that waited for the lock finds the program made and
        // skips both builds.
        if (!slot_->program && !(options == 0 && buildFromCache(device, kernel)) &&
            !buildFromSource(device, kernel, options))
            return false;
        if (slot_->fromCache) {
            // A binary that an older build of the source stored can lack a kernel the source
            // has now: such a binary is replaced from source, unreported.
            {
                const ErrorScope errors(PendingError::kDrop);
                if (createOpenClKernel(slot_->program, kernel.entryName, kernel_))
                    return true;
            }
            if (!buildFromSource(device, kernel, options))
                return false;
        }
    }
    // Reached with a program built from source, now or by an earlier build. A kernel missing here
    // is reported, unlike in the trial above.
    return createOpenClKernel(slot_->program, kernel.entryName, kernel_);
}

// Argument positions follow from the order of binding, which must match the kernel's parameter
// list: textures, then buffers, then the parameter block. One read texture, one written texture
// and one buffer give image 0, sampler 1, image 2, buffer 3, offset 4 and parameters 5.
void OpenClProgram::setKernelArgs(OpenClDevice& device, const MemoryRef& parameterBuffer,
                                  const void* parameters, std::uint64_t parameterSize,
                                  std::span<const OpenClTextureArg> textures,
                                  std::span<const MemoryRef* const> buffers) {
    TraceScope scope("SOTD");
    OpenClApi& cl = openClApi();
    cl_uint index = 0;
    // Arguments here are handles or 64-bit offsets, hence the fixed size of 8 bytes. The index
    // advances even when a call fails, so the later arguments keep their positions.
    const auto set = [&](const void* value, SourceLine line) {
        (void)checkedCl([&] { return cl.clSetKernelArg(kernel_, index, 8, value); }, line, scope);
        ++index;
    };
    for (const OpenClTextureArg& texture : textures) {
        set(&texture.image, opencl_line::kImageArg);
        if (texture.read)
            set(&texture.sampler, opencl_line::kSamplerArg);
    }
    for (const MemoryRef* buffer : buffers) {
        // A missing buffer still takes its two positions, as a null handle and offset 0.
        const bool held = buffer && buffer->blockHandle();
        const void* handle = held ? buffer->blockHandle() : nullptr;
        const std::uint64_t offset = held ? buffer->offset() : 0;
        set(&handle, opencl_line::kBufferArg);
        set(&offset, opencl_line::kOffsetArg);
    }
    // The parameters must be in device memory before the kernel is enqueued. With an error already
    // pending, or nothing to copy, the transfer is skipped.
    if (currentErrorContext().isClear() && parameterSize != 0)
        device.copy(parameterBuffer, MemoryRef::host(const_cast<void*>(parameters), parameterSize),
                    parameterSize, true);
    const void* block = parameterBuffer.blockHandle();
    set(&block, opencl_line::kParameterArg);
}

LaunchGeometry OpenClProgram::queryWorkGroup(OpenClDevice& device, const OutputRegion& region) {
    TraceScope scope("SOGW");
    OpenClApi& cl = openClApi();
    const cl_device_id id = deviceId(device);
    std::size_t multiple = kUnknownWorkGroupSize;
    std::size_t groupSize = kUnknownWorkGroupSize;
    const auto query = [&](cl_kernel_work_group_info what, std::size_t& out, SourceLine line) {
        // The answer goes into a local first, so a failed query leaves the caller's default of 16
        // in place.
        std::size_t value = 0;
        if (checkedCl(
                [&] {
                    return cl.clGetKernelWorkGroupInfo(kernel_, id, what, sizeof value, &value,
                                                       nullptr);
                },
                line, scope))
            out = value;
    };
    query(CL_KERNEL_PREFERRED_WORK_GROUP_SIZE_MULTIPLE, multiple, opencl_line::kPreferredMultiple);
    if (launchShape_ == 0)
        query(CL_KERNEL_WORK_GROUP_SIZE, groupSize, opencl_line::kWorkGroupSize);
    return launchGeometry(launchShape_, multiple, groupSize, region);
}

void OpenClProgram::launch(OpenClDevice& device, const OutputRegion& region,
                           const MemoryRef& parameterBuffer, const void* parameters,
                           std::uint64_t parameterSize, std::span<const OpenClTextureArg> textures,
                           std::span<const MemoryRef* const> buffers) {
    TraceScope scope("SOEx");
    setKernelArgs(device, parameterBuffer, parameters, parameterSize, textures, buffers);
    const LaunchGeometry geometry = queryWorkGroup(device, region);
    OpenClApi& cl = openClApi();
    // The && keeps clFinish from running when the launch was refused. Waiting also means that a
    // driver which compiles on first run has done so before noteLaunched reads the binary.
    const bool ran =
        checkedCl(
            [&] {
                return cl.clEnqueueNDRangeKernel(device.queue(), kernel_, 2, nullptr,
                                                 geometry.global.data(), geometry.local.data(), 0,
                                                 nullptr, nullptr);
            },
            opencl_line::kEnqueueKernel, scope) &&
        checkedCl([&] { return cl.clFinish(device.queue()); }, opencl_line::kFinishKernel, scope);
    if (ran)
        noteLaunched(device);
}

void OpenClProgram::noteLaunched(OpenClDevice& device) {
    if (!slot_ || !cached_)
        return;
    const ScopedLock creation = slot_->creation.lock();
    // insert reports true only the first time this entry name is launched from the slot, whichever
    // OpenClProgram ran it, so repeated launches do not fetch the binary again.
    if (slot_->launched.insert(entryName_).second)
        storeBinary(device, code_);
}

// A second call does nothing, as the handle is cleared. build overwrites the handle without
// releasing it, so release comes first when an object is built again.
void OpenClProgram::release() {
    if (kernel_)
        (void)openClApi().clReleaseKernel(kernel_);
    kernel_ = nullptr;
}

} // namespace me
