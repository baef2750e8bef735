// The CUDA driver entries of the stand-in, under the names the driver exports them by.

#include "standin_state.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

using namespace me::cuda_standin;

namespace {

// What checkDevice answers for an empty device list. The value set through
// cudaStandinSetNoDeviceResult is not consulted here.
constexpr CUresult kNoDevice = 100;
// The link time cuLinkComplete reports. Being fixed, it does not vary with the machine or the size
// of the link.
constexpr float kLinkMilliseconds = 0.5f;
// Upper limit for blockX * blockY * blockZ in cuLaunchKernel, itself still accepted.
constexpr unsigned kMaxThreadsPerBlock = 1024;

// Turns an opaque handle into the integer that keys the state's maps. A null handle becomes 0, the
// value that also stands for "no context".
std::uint64_t handleOf(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

// The empty list is tested first, so without devices even ordinal 0 yields kNoDevice and not an
// invalid-device error. With two devices, 0 and 1 pass while -1 and 2 are invalid.
CUresult checkDevice(const State& s, CUdevice device) {
    if (s.devices.empty())
        return kNoDevice;
    return device >= 0 && device < static_cast<int>(s.devices.size()) ? CUDA_SUCCESS
                                                                      : CUDA_ERROR_INVALID_DEVICE;
}

// Puts the device's version on the scale of PTX targets: major 8 and minor 6 give 86, comparable
// with sm_86. An unknown context gives 0, below any real target, so the check in cuLinkAddData_v2
// then rejects the input.
int capabilityOf(const State& s, std::uint64_t context) {
    const auto it = s.contexts.find(context);
    if (it == s.contexts.end())
        return 0;
    const Device& d = s.devices.at(static_cast<std::size_t>(it->second.device));
    return d.major * 10 + d.minor;
}

// An injected failure of a link or load entry, with its log when the test gave one.
CUresult injectedJitFailure(Call& call, const JitOptions* options) {
    // Used below without a null test, so callers must have seen call.failure() return non-null
    // first.
    const Failure* failure = call.failure();
    // Options are null when they could not be read or the link is unknown. The log is then
    // dropped, but the injected code is still returned.
    if (failure->hasLog && options)
        options->writeLog(failure->log, failure->reportedLength);
    return call.finish(failure->code);
}

// The common start of the two entries that take JIT options and make an object in the current
// context: logs the option codes, applies an injected failure, and checks the out pointer and
// the context. Empty when the entry goes on, with `jit` and `context` set.
std::optional<CUresult> startJitCall(Call& call, unsigned count, CUjit_option* options,
                                     void** values, const void* out, JitOptions& jit,
                                     std::uint64_t& context) {
    // Done ahead of the first return, so the option codes are added for failing calls too. They
    // follow the arguments given to the constructor.
    for (unsigned i = 0; options && i < count; ++i)
        call.addArgument(static_cast<std::uint64_t>(options[i]));
    // The options have to be read before the injected failure is handled, because they tell where
    // its log goes.
    const bool optionsOk = jit.read(count, options, values);
    if (call.failure())
        return injectedJitFailure(call, optionsOk ? &jit : nullptr);
    // Bad arguments are reported ahead of a missing context, so a call with both faults gets the
    // invalid-value result.
    if (!out || !optionsOk)
        return call.finish(CUDA_ERROR_INVALID_VALUE);
    context = call.state().currentContext();
    if (!context)
        return call.finish(CUDA_ERROR_INVALID_CONTEXT);
    return std::nullopt;
}

} // namespace

extern "C" {

CUresult cuCtxCreate_v2(CUcontext* context, unsigned flags, CUdevice device) {
    Call call("cuCtxCreate_v2", {arg(context), flags, static_cast<std::uint64_t>(device)});
    // An injected failure is answered before the arguments are checked and before the state
    // changes, so it wins over other errors and leaves no context behind. The other entries
    // without JIT options follow the same order.
    if (call.injected())
        return call.result();
    State& s = call.state();
    if (!context)
        return call.finish(CUDA_ERROR_INVALID_VALUE);
    // CUDA_SUCCESS is 0, so a non-zero result is the error to pass on.
    if (const CUresult bad = checkDevice(s, device))
        return call.finish(bad);
    const std::uint64_t handle = s.newHandle();
    s.contexts[handle] = {device};
    s.thread().contexts.push_back(handle); // a new context is current on its thread
    *context = toHandle<CUcontext>(handle);
    return call.finish(CUDA_SUCCESS);
}

CUresult cuCtxDestroy_v2(CUcontext context) {
    Call call("cuCtxDestroy_v2", {arg(context)});
    if (call.injected())
        return call.result();
    State& s = call.state();
    const std::uint64_t handle = handleOf(context);
    // erase returns the number of entries removed; 0 means the handle is unknown or already
    // destroyed.
    if (!s.contexts.erase(handle))
        return call.finish(CUDA_ERROR_INVALID_CONTEXT);
    // What lives in a context goes with it.
    std::erase_if(s.streams, [&](const auto& stream) { return stream.second == handle; });
    std::erase_if(s.links, [&](const auto& link) { return link.second.context == handle; });
    // A function records its module but not its context, so the context is found through the
    // module. This has to run before the modules are erased, or the link from function to context
    // would be lost.
    std::erase_if(s.functions, [&](const auto& function) {
        const auto module = s.modules.find(function.second.module);
        return module == s.modules.end() || module->second.context == handle;
    });
    std::erase_if(s.modules, [&](const auto& module) { return module.second.context == handle; });
    // Removes each occurrence from the calling thread's stack, so a context pushed twice is gone
    // completely and the entry beneath becomes the top.
    std::erase(s.thread().contexts, handle);
    return call.finish(CUDA_SUCCESS);
}

CUresult cuCtxPushCurrent_v2(CUcontext context) {
    Call call("cuCtxPushCurrent_v2", {arg(context)});
    if (call.injected())
        return call.result();
    State& s = call.state();
    // Only a live context can be pushed. One that is already on the stack is accepted again and
    // then needs a pop of its own.
    if (!s.contexts.count(handleOf(context)))
        return call.finish(CUDA_ERROR_INVALID_CONTEXT);
    s.thread().contexts.push_back(handleOf(context));
    return call.finish(CUDA_SUCCESS);
}

CUresult cuCtxPopCurrent_v2(CUcontext* context) {
    Call call("cuCtxPopCurrent_v2", {arg(context)});
    if (call.injected())
        return call.result();
    std::vector<std::uint64_t>& stack = call.state().thread().contexts;
    if (stack.empty())
        return call.finish(CUDA_ERROR_INVALID_CONTEXT);
    // The out pointer is optional. The handle has to be read before pop_back removes it.
    if (context)
        *context = toHandle<CUcontext>(stack.back());
    stack.pop_back();
    return call.finish(CUDA_SUCCESS);
}

CUresult cuStreamCreate(CUstream* stream, unsigned flags) {
    Call call("cuStreamCreate", {arg(stream), flags});
    if (call.injected())
        return call.result();
    State& s = call.state();
    // Flag values 0 and 1 are accepted, larger ones refused.
    if (!stream || flags > 1)
        return call.finish(CUDA_ERROR_INVALID_VALUE);
    const std::uint64_t context = s.currentContext();
    if (!context)
        return call.finish(CUDA_ERROR_INVALID_CONTEXT);
    const std::uint64_t handle = s.newHandle();
    // The owning context is kept with the stream: cuLaunchKernel compares it with the module's
    // context, and cuCtxDestroy_v2 uses it to find the streams to remove.
    s.streams[handle] = context;
    *stream = toHandle<CUstream>(handle);
    return call.finish(CUDA_SUCCESS);
}

CUresult cuStreamDestroy_v2(CUstream stream) {
    Call call("cuStreamDestroy_v2", {arg(stream)});
    if (call.injected())
        return call.result();
    // A second destroy of the same stream finds nothing to erase and returns the invalid-handle
    // error. The stream's context need not be current.
    return call.finish(call.state().streams.erase(handleOf(stream)) ? CUDA_SUCCESS
                                                                    : CUDA_ERROR_INVALID_HANDLE);
}

CUresult cuLinkCreate_v2(unsigned optionCount, CUjit_option* options, void** values,
                         CUlinkState* state) {
    Call call("cuLinkCreate_v2", {optionCount, arg(options), arg(values), arg(state)});
    JitOptions jit;
    std::uint64_t context = 0;
    if (const auto done = startJitCall(call, optionCount, options, values, state, jit, context))
        return *done;
    State& s = call.state();
    const std::uint64_t handle = s.newHandle();
    LinkState& link = s.links[handle];
    link.context = context;
    // The options stay with the link because later calls use them: cuLinkAddData_v2 writes logs
    // through them and cuLinkComplete the wall time. The caller's wall-time slot must therefore
    // stay alive until the link is completed.
    link.options = jit;
    *state = toHandle<CUlinkState>(handle);
    return call.finish(CUDA_SUCCESS);
}

CUresult cuLinkAddData_v2(CUlinkState state, CUjitInputType type, void* data, std::size_t size,
                          const char* name, unsigned optionCount, CUjit_option* options,
                          void** values) {
    Call call("cuLinkAddData_v2", {arg(state), static_cast<std::uint64_t>(type), arg(data), size,
                                   arg(name), optionCount, arg(options), arg(values)});
    State& s = call.state();
    const auto it = s.links.find(handleOf(state));
    // The link is looked up before the failure test so that an injected log can reach the options
    // given at creation. A null link is rejected only after that.
    LinkState* link = it == s.links.end() ? nullptr : &it->second;
    if (call.failure())
        return injectedJitFailure(call, link ? &link->options : nullptr);
    if (!link)
        return call.finish(CUDA_ERROR_INVALID_HANDLE);
    // PTX is the one input type accepted. The options passed to this call are recorded as
    // arguments but not read; the link's own are used.
    if (type != CU_JIT_INPUT_PTX || !data || size == 0)
        return call.finish(CUDA_ERROR_INVALID_VALUE);
    PtxProgram program;
    std::string error;
    if (!parsePtx(std::string_view(static_cast<const char*>(data), size), program, error)) {
        link->options.writeLog(error, 0);
        return call.finish(CUDA_ERROR_INVALID_PTX);
    }
    // Taken from the context the link was made in, which need not be the current one. On a device
    // of version 8.6, sm_80 passes and sm_90 is refused.
    const int capability = capabilityOf(s, link->context);
    if (program.target > capability) {
        link->options.writeLog("error: the PTX targets sm_" + std::to_string(program.target) +
                                   ", above the device's sm_" + std::to_string(capability),
                               0);
        return call.finish(CUDA_ERROR_INVALID_PTX);
    }
    // Reached only after the checks have passed, so a refused input leaves the link's program as
    // it was. Several inputs add up: sm_75 followed by sm_80 gives target 80, with the kernels in
    // the order they were added.
    link->program.target = std::max(link->program.target, program.target);
    for (PtxKernel& kernel : program.kernels)
        link->program.kernels.push_back(std::move(kernel));
    // Kept apart from the kernel list, because PTX without an .entry parses successfully and still
    // counts as data.
    link->hasData = true;
    return call.finish(CUDA_SUCCESS);
}

CUresult cuLinkComplete(CUlinkState state, void** binary, std::size_t* size) {
    Call call("cuLinkComplete", {arg(state), arg(binary), arg(size)});
    State& s = call.state();
    const auto it = s.links.find(handleOf(state));
    LinkState* link = it == s.links.end() ? nullptr : &it->second;
    if (call.failure())
        return injectedJitFailure(call, link ? &link->options : nullptr);
    if (!link)
        return call.finish(CUDA_ERROR_INVALID_HANDLE);
    if (!binary || !size)
        return call.finish(CUDA_ERROR_INVALID_VALUE);
    if (!link->hasData) {
        link->options.writeLog("error: nothing was added to the link", 0);
        return call.finish(CUDA_ERROR_INVALID_VALUE);
    }
    // The link owns these bytes and the caller receives a bare pointer to them. Completing the
    // link again replaces them, and cuLinkDestroy overwrites them, so a caller must load or copy
    // the binary before either.
    link->binary = encodeBinary(link->program);
    *binary = link->binary.data();
    *size = link->binary.size();
    // A null slot means there is nowhere to report the time. The float's bytes are copied as they
    // are, without conversion to an integer.
    if (link->options.wallTimeSlot)
        std::memcpy(link->options.wallTimeSlot, &kLinkMilliseconds, sizeof kLinkMilliseconds);
    return call.finish(CUDA_SUCCESS);
}

CUresult cuLinkDestroy(CUlinkState state) {
    Call call("cuLinkDestroy", {arg(state)});
    if (call.injected())
        return call.result();
    State& s = call.state();
    const auto it = s.links.find(handleOf(state));
    if (it == s.links.end())
        return call.finish(CUDA_ERROR_INVALID_HANDLE);
    std::vector<unsigned char>& binary = it->second.binary;
    // Overwriting the bytes makes use after destroy visible: the tag is gone, so decodeBinary
    // refuses the image. Moving the vector into destroyedBinaries keeps its storage allocated, so
    // an old pointer from cuLinkComplete reads 0xDB bytes and not freed memory.
    std::fill(binary.begin(), binary.end(), 0xDB);
    if (!binary.empty())
        s.destroyedBinaries.push_back(std::move(binary));
    s.links.erase(it);
    return call.finish(CUDA_SUCCESS);
}

CUresult cuModuleLoadDataEx(CUmodule* module, const void* image, unsigned optionCount,
                            CUjit_option* options, void** values) {
    Call call("cuModuleLoadDataEx",
              {arg(module), arg(image), optionCount, arg(options), arg(values)});
    JitOptions jit;
    std::uint64_t context = 0;
    if (const auto done = startJitCall(call, optionCount, options, values, module, jit, context))
        return *done;
    State& s = call.state();
    PtxProgram program;
    std::string error;
    // Nothing has been added to the state yet, so a refused image leaves neither a module nor
    // kernel records.
    if (!decodeBinary(image, program, error)) {
        jit.writeLog(error, 0);
        return call.finish(CUDA_ERROR_INVALID_IMAGE);
    }
    const std::uint64_t handle = s.newHandle();
    // These records are a log for the control interface, separate from the module itself. They
    // must be made before the program is moved into the module below, which empties it.
    for (const PtxKernel& kernel : program.kernels) {
        KernelRecord record;
        record.kernel.module = handle;
        record.kernel.context = context;
        copyText(record.kernel.name, kernel.name);
        record.kernel.parameterCount = static_cast<int>(kernel.parameterSizes.size());
        record.kernel.target = program.target;
        record.parameterSizes = kernel.parameterSizes;
        s.kernels.push_back(std::move(record));
    }
    s.modules[handle] = {context, std::move(program)};
    *module = toHandle<CUmodule>(handle);
    return call.finish(CUDA_SUCCESS);
}

CUresult cuModuleGetFunction(CUfunction* function, CUmodule module, const char* name) {
    Call call("cuModuleGetFunction", {arg(function), arg(module), arg(name)});
    // Set ahead of the injected-failure return, so the requested name is added for failing calls
    // as well.
    call.setText(name);
    if (call.injected())
        return call.result();
    State& s = call.state();
    if (!function || !name)
        return call.finish(CUDA_ERROR_INVALID_VALUE);
    const auto found = s.modules.find(handleOf(module));
    if (found == s.modules.end())
        return call.finish(CUDA_ERROR_INVALID_HANDLE);
    const std::vector<PtxKernel>& kernels = found->second.program.kernels;
    // The match is exact, and if two kernels share a name the first one added is returned.
    const auto kernel = std::find_if(kernels.begin(), kernels.end(),
                                     [&](const PtxKernel& k) { return k.name == name; });
    if (kernel == kernels.end())
        return call.finish(CUDA_ERROR_NOT_FOUND);
    // A function is a module handle plus an index into its kernels. The index stays right because
    // a module's kernel list is not changed after loading.
    const Function wanted{found->first, static_cast<std::size_t>(kernel - kernels.begin())};
    std::uint64_t handle = 0;
    // Looks for a handle already given out for this kernel, so asking twice for the same name
    // returns the same function.
    for (const auto& [h, f] : s.functions)
        if (f.module == wanted.module && f.kernel == wanted.kernel)
            handle = h;
    if (!handle) {
        handle = s.newHandle();
        s.functions[handle] = wanted;
    }
    *function = toHandle<CUfunction>(handle);
    return call.finish(CUDA_SUCCESS);
}

CUresult cuLaunchKernel(CUfunction function, unsigned gridX, unsigned gridY, unsigned gridZ,
                        unsigned blockX, unsigned blockY, unsigned blockZ, unsigned sharedBytes,
                        CUstream stream, void** arguments, void** extra) {
    Call call("cuLaunchKernel", {arg(function), gridX, gridY, gridZ, blockX, blockY, blockZ,
                                 sharedBytes, arg(stream), arg(arguments), arg(extra)});
    if (call.injected())
        return call.result();
    State& s = call.state();
    const auto found = s.functions.find(handleOf(function));
    if (found == s.functions.end())
        return call.finish(CUDA_ERROR_INVALID_HANDLE);
    // Both lookups succeed for a known function, since cuCtxDestroy_v2 removes functions together
    // with their modules.
    const Module& module = s.modules.at(found->second.module);
    const PtxKernel& kernel = module.program.kernels.at(found->second.kernel);
    // The module's context must be current on the calling thread; that it exists is not enough.
    if (module.context != s.currentContext())
        return call.finish(CUDA_ERROR_INVALID_CONTEXT);
    // A null stream is accepted without a lookup. Another one must be alive and belong to the
    // module's context.
    if (stream) {
        const auto owner = s.streams.find(handleOf(stream));
        if (owner == s.streams.end() || owner->second != module.context)
            return call.finish(CUDA_ERROR_INVALID_HANDLE);
    }
    // Widened before multiplying: 65536 * 65536 * 1 would wrap to 0 in 32 bits and pass the limit.
    // A block of 32 * 32 * 1 makes 1024 and is accepted, 33 * 32 * 1 makes 1056 and is not.
    const std::uint64_t threads = std::uint64_t(blockX) * blockY * blockZ;
    if (!gridX || !gridY || !gridZ || !blockX || !blockY || !blockZ ||
        threads > kMaxThreadsPerBlock || extra)
        return call.finish(CUDA_ERROR_INVALID_VALUE);
    const std::size_t count = kernel.parameterSizes.size();
    // A kernel without parameters may be launched with a null argument array.
    if (count && !arguments)
        return call.finish(CUDA_ERROR_INVALID_VALUE);
    // The pointers are checked ahead of the copying below, which reads through each of them.
    for (std::size_t i = 0; i < count; ++i)
        if (!arguments[i])
            return call.finish(CUDA_ERROR_INVALID_VALUE);

    LaunchRecord record;
    copyText(record.launch.kernel, kernel.name);
    const unsigned grid[3] = {gridX, gridY, gridZ}, block[3] = {blockX, blockY, blockZ};
    std::copy(grid, grid + 3, record.launch.grid);
    std::copy(block, block + 3, record.launch.block);
    record.launch.sharedBytes = sharedBytes;
    record.launch.stream = handleOf(stream);
    record.launch.context = module.context;
    record.launch.argumentCount = static_cast<int>(count);
    // The values are copied at launch, so the caller may reuse its variables afterwards. Each
    // pointer must lead to at least as many bytes as the PTX declares for that parameter.
    for (std::size_t i = 0; i < count; ++i) {
        const auto* bytes = static_cast<const unsigned char*>(arguments[i]);
        record.arguments.emplace_back(bytes, bytes + kernel.parameterSizes[i]);
    }
    // Recording stops at 65536 launches, which bounds the memory a long run takes. Later launches
    // still succeed but do not show in cudaStandinLaunchCount.
    if (s.launches.size() < (std::size_t(1) << 16))
        s.launches.push_back(std::move(record));
    return call.finish(CUDA_SUCCESS);
}

} // extern "C"

namespace driver_fn = me::cuda::driver_fn;
// The entries are loaded by name, where a wrong signature would go unnoticed until the call. These
// checks turn a difference from the loader's function types into a compile error.
static_assert(std::is_same_v<decltype(&cuCtxCreate_v2), driver_fn::CtxCreate>);
static_assert(std::is_same_v<decltype(&cuCtxDestroy_v2), driver_fn::CtxDestroy>);
static_assert(std::is_same_v<decltype(&cuCtxPushCurrent_v2), driver_fn::CtxPushCurrent>);
static_assert(std::is_same_v<decltype(&cuCtxPopCurrent_v2), driver_fn::CtxPopCurrent>);
static_assert(std::is_same_v<decltype(&cuStreamCreate), driver_fn::StreamCreate>);
static_assert(std::is_same_v<decltype(&cuStreamDestroy_v2), driver_fn::StreamDestroy>);
static_assert(std::is_same_v<decltype(&cuLinkCreate_v2), driver_fn::LinkCreate>);
static_assert(std::is_same_v<decltype(&cuLinkAddData_v2), driver_fn::LinkAddData>);
static_assert(std::is_same_v<decltype(&cuLinkComplete), driver_fn::LinkComplete>);
static_assert(std::is_same_v<decltype(&cuLinkDestroy), driver_fn::LinkDestroy>);
static_assert(std::is_same_v<decltype(&cuModuleLoadDataEx), driver_fn::ModuleLoadDataEx>);
static_assert(std::is_same_v<decltype(&cuModuleGetFunction), driver_fn::ModuleGetFunction>);
static_assert(std::is_same_v<decltype(&cuLaunchKernel), driver_fn::LaunchKernel>);
