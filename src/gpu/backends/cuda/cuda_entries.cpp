#include "gpu/backends/cuda/cuda_entries.h"

#include "messages/gpu_cuda.h"
#include "platform/dynamic_library.h"
#include "platform/settings.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"

#include <string>

namespace me::cuda {
namespace {

// Binds the entries of one library, stopping at the first one it lacks.
class Binder {
public:
    explicit Binder(const platform::DynamicLibrary& library) : library_(library) {}

    template <typename Function>
    Binder& bind(Function& slot, const char* name) {
        if (missing_.empty()) {
            slot = library_.function<Function>(name);
            if (!slot)
                missing_ = name;
        }
        return *this;
    }
    const std::string& missing() const { return missing_; }

private:
    const platform::DynamicLibrary& library_;
    std::string missing_;
};

void bindRuntime(Binder& b, CudaRuntimeEntries& r) {
    b.bind(r.cudaDriverGetVersion, "cudaDriverGetVersion")
        .bind(r.cudaRuntimeGetVersion, "cudaRuntimeGetVersion")
        .bind(r.cudaGetDeviceCount, "cudaGetDeviceCount")
        .bind(r.cudaGetDeviceProperties, "cudaGetDeviceProperties")
        .bind(r.cudaSetDevice, "cudaSetDevice")
        .bind(r.cudaMalloc, "cudaMalloc")
        .bind(r.cudaHostAlloc, "cudaHostAlloc")
        .bind(r.cudaFree, "cudaFree")
        .bind(r.cudaFreeHost, "cudaFreeHost")
        .bind(r.cudaMemcpy, "cudaMemcpy")
        .bind(r.cudaMemcpyAsync, "cudaMemcpyAsync")
        .bind(r.cudaMemcpy2D, "cudaMemcpy2D")
        .bind(r.cudaDeviceSynchronize, "cudaDeviceSynchronize")
        .bind(r.cudaGetLastError, "cudaGetLastError")
        .bind(r.cudaHostGetDevicePointer, "cudaHostGetDevicePointer")
        .bind(r.cudaCreateTextureObject, "cudaCreateTextureObject")
        .bind(r.cudaDestroyTextureObject, "cudaDestroyTextureObject");
}

void bindDriver(Binder& b, CudaDriverEntries& d) {
    b.bind(d.cuCtxCreate, "cuCtxCreate_v2")
        .bind(d.cuCtxDestroy, "cuCtxDestroy_v2")
        .bind(d.cuCtxPushCurrent, "cuCtxPushCurrent_v2")
        .bind(d.cuCtxPopCurrent, "cuCtxPopCurrent_v2")
        .bind(d.cuStreamCreate, "cuStreamCreate")
        .bind(d.cuStreamDestroy, "cuStreamDestroy_v2")
        .bind(d.cuLinkCreate, "cuLinkCreate_v2")
        .bind(d.cuLinkAddData, "cuLinkAddData_v2")
        .bind(d.cuLinkComplete, "cuLinkComplete")
        .bind(d.cuLinkDestroy, "cuLinkDestroy")
        .bind(d.cuModuleLoadDataEx, "cuModuleLoadDataEx")
        .bind(d.cuModuleGetFunction, "cuModuleGetFunction")
        .bind(d.cuLaunchKernel, "cuLaunchKernel");
}

// Opens the library named by the setting and binds its entries; false (after one log line)
// when either fails.
template <typename Entries>
bool loadLibrary(Setting setting, platform::DynamicLibrary& library, Entries& entries,
                 void (*bindAll)(Binder&, Entries&)) {
    const std::string name = settingValue(setting);
    if (!library.open(name)) {
        if (isLogEnabled(kTraceLogChannel))
            logText(kTraceLogChannel, LocalizedText(msg::kCudaLibraryNotLoaded)
                                          .argString('l', name)
                                          .argString('e', library.error()));
        return false;
    }
    Binder binder(library);
    bindAll(binder, entries);
    if (!binder.missing().empty()) {
        if (isLogEnabled(kTraceLogChannel))
            logText(kTraceLogChannel, LocalizedText(msg::kCudaEntryMissing)
                                          .argString('l', name)
                                          .argString('n', binder.missing()));
        return false;
    }
    return true;
}

struct LoadedCuda {
    CudaEntries entries;
    bool complete = false;
};

// Libraries that bound every entry are never closed: code of a CUDA library may still run on
// other threads at exit, and nothing would gain from unloading it. A library of an incomplete
// pair is closed again.
LoadedCuda load() {
    LoadedCuda cuda;
    platform::DynamicLibrary runtime, driver;
    cuda.complete =
        loadLibrary(Setting::kCudaRuntimeLibrary, runtime, cuda.entries.runtime, bindRuntime) &&
        loadLibrary(Setting::kCudaDriverLibrary, driver, cuda.entries.driver, bindDriver);
    if (cuda.complete) {
        runtime.keepLoaded();
        driver.keepLoaded();
    }
    return cuda;
}

} // namespace

const CudaEntries* cudaEntries() {
    // Function pointers only, so nothing is left to destroy or to leak when the plug-in unloads.
    static const LoadedCuda cuda = load();
    return cuda.complete ? &cuda.entries : nullptr;
}

} // namespace me::cuda
