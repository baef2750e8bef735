// The control interface of the stand-in (cuda_standin.h).

#include "standin_state.h"

#include <cstring>

using namespace me::cuda_standin;

extern "C" {

void cudaStandinReset(void) {
    Control control;
    control.state().resetAll();
}

void cudaStandinSetVersions(int driverVersion, int runtimeVersion) {
    Control control;
    control.state().driverVersion = driverVersion;
    control.state().runtimeVersion = runtimeVersion;
}

int cudaStandinAddDevice(const char* name, uint64_t totalMemory, uint64_t pitchAlignment, int major,
                         int minor) {
    Control control;
    std::vector<Device>& devices = control.state().devices;
    devices.push_back({name ? name : "", totalMemory, pitchAlignment, major, minor, 0});
    // The ordinal is the index in the device list, so with two devices present the new one becomes
    // 2.
    return static_cast<int>(devices.size() - 1);
}

void cudaStandinSetNoDeviceResult(int result) {
    Control control;
    control.state().noDeviceResult = result;
}

void cudaStandinSetPinnedAlias(int distinct) {
    Control control;
    control.state().distinctAlias = distinct != 0;
}

void cudaStandinFail(const char* function, int code, int onCall, const char* log,
                     uint64_t reportedLength) {
    Control control;
    // Indexing by the entry's name keeps one record per entry: the first failure for a name
    // creates it, a later one overwrites it.
    Failure& failure = control.state().failures[function ? function : ""];
    // Assigning the whole record also sets its third field back to 0, so nothing of an earlier
    // failure carries over. The null test on the log is stored separately, which keeps an empty
    // log distinct from none.
    failure = {code, onCall, 0, log != nullptr, log ? log : "", reportedLength};
}

void cudaStandinClearFailures(void) {
    Control control;
    control.state().failures.clear();
}

size_t cudaStandinCallCount(void) {
    Control control;
    return control.state().calls.size();
}

int cudaStandinCallAt(size_t index, CudaStandinCall* out) {
    Control control;
    const std::vector<CudaStandinCall>& calls = control.state().calls;
    // A failed call leaves the caller's record as it was. After three logged calls, indices 0 to 2
    // succeed and 3 returns 1.
    if (!out || index >= calls.size())
        return 1;
    *out = calls[index];
    return 0;
}

size_t cudaStandinLaunchCount(void) {
    Control control;
    return control.state().launches.size();
}

int cudaStandinLaunchAt(size_t index, CudaStandinLaunch* out) {
    Control control;
    const std::vector<LaunchRecord>& launches = control.state().launches;
    // The argument bytes are held beside this fixed-size struct, so they have to be fetched
    // through cudaStandinLaunchArgument.
    if (!out || index >= launches.size())
        return 1;
    *out = launches[index].launch;
    return 0;
}

size_t cudaStandinLaunchArgument(size_t launch, int argument, void* out, size_t capacity) {
    Control control;
    const std::vector<LaunchRecord>& launches = control.state().launches;
    // The launch index is tested first because the last test indexes with it, and the sign is
    // tested before the cast to an unsigned type.
    if (launch >= launches.size() || argument < 0 ||
        static_cast<std::size_t>(argument) >= launches[launch].arguments.size())
        return 0;
    const std::vector<unsigned char>& bytes =
        launches[launch].arguments[static_cast<std::size_t>(argument)];
    // A null out asks for the size alone. For an 8-byte argument and a capacity of 4, four bytes
    // are copied and 8 is returned, so the caller can detect a short copy.
    if (out)
        std::memcpy(out, bytes.data(), std::min(capacity, bytes.size()));
    return bytes.size();
}

size_t cudaStandinKernelCount(void) {
    Control control;
    return control.state().kernels.size();
}

int cudaStandinKernelAt(size_t index, CudaStandinKernel* out) {
    Control control;
    // cuModuleLoadDataEx appends to this list and cuCtxDestroy_v2 leaves it alone, so a kernel can
    // still be read here after its module is gone.
    const std::vector<KernelRecord>& kernels = control.state().kernels;
    if (!out || index >= kernels.size())
        return 1;
    *out = kernels[index].kernel;
    return 0;
}

size_t cudaStandinKernelParameterSize(size_t kernel, int parameter) {
    Control control;
    const std::vector<KernelRecord>& kernels = control.state().kernels;
    if (kernel >= kernels.size() || parameter < 0 ||
        static_cast<std::size_t>(parameter) >= kernels[kernel].parameterSizes.size())
        return 0;
    return kernels[kernel].parameterSizes[static_cast<std::size_t>(parameter)];
}

void cudaStandinLiveObjects(CudaStandinLive* out) {
    Control control;
    const State& s = control.state();
    if (!out)
        return;
    *out = {};
    // Counts and bytes are summed afresh from the block maps, so no running totals have to be kept
    // in step with them.
    for (const auto& [address, block] : s.deviceBlocks) {
        ++out->deviceAllocations;
        out->deviceBytes += block.size;
    }
    for (const auto& [address, block] : s.pinnedBlocks) {
        ++out->pinnedAllocations;
        out->pinnedBytes += block.size;
    }
    out->textures = s.textures.size();
    out->contexts = s.contexts.size();
    out->streams = s.streams.size();
    out->linkStates = s.links.size();
    out->modules = s.modules.size();
}

int cudaStandinTextureOf(uint64_t object, CudaStandinTexture* out) {
    Control control;
    const auto it = control.state().textures.find(object);
    // Must precede the copy below, which dereferences both the iterator and out.
    if (!out || it == control.state().textures.end())
        return 1;
    *out = it->second;
    return 0;
}

namespace {

// The bytes of [pointer, pointer + size) when they are inside one allocation.
unsigned char* allocationBytes(const State& s, uint64_t pointer, size_t size) {
    const Span span = s.resolve(static_cast<std::uintptr_t>(pointer), size);
    // Both tests are needed: a span that is ok but belongs to no block gives null, and the read
    // and write functions below then return 1 without copying.
    return span.ok && span.block ? span.bytes : nullptr;
}

} // namespace

int cudaStandinReadMemory(uint64_t pointer, void* out, size_t size) {
    Control control;
    const unsigned char* bytes = allocationBytes(control.state(), pointer, size);
    if (!bytes || !out)
        return 1;
    std::memcpy(out, bytes, size);
    return 0;
}

int cudaStandinWriteMemory(uint64_t pointer, const void* in, size_t size) {
    Control control;
    unsigned char* bytes = allocationBytes(control.state(), pointer, size);
    if (!bytes || !in)
        return 1;
    std::memcpy(bytes, in, size);
    return 0;
}

uint64_t cudaStandinCurrentContext(void) {
    Control control;
    return control.state().currentContext();
}

size_t cudaStandinContextDepth(void) {
    Control control;
    // Counts stack entries, not distinct contexts: creating a context and then pushing the same
    // one gives a depth of 2.
    return control.state().thread().contexts.size();
}

} // extern "C"
