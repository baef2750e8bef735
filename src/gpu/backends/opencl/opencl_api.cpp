/*
 * Opens the OpenCL library named by a setting and fills a table of function pointers from it, so
 * that callers reach OpenCL through openClApi(). Control runs from initOpenCl() through
 * ensureLoaded() to load(), which runs behind a once_flag and sets loaded_ last. A missing library
 * or function leaves loaded_ false for good, and the pointers not yet looked up stay null. Callers
 * must therefore know that the load succeeded before they call through the table.
 */
#include "gpu/backends/opencl/opencl_api.h"

#include "messages/gpu_devices.h"
#include "platform/settings.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"

namespace me {
namespace {

// The table's order, except that each Rect copy is looked up right after its plain sister.
#define ME_OPENCL_LOAD_ORDER(X)                                                                    \
    X(clBuildProgram)                                                                              \
    X(clCreateBuffer)                                                                              \
    X(clCreateCommandQueue)                                                                        \
    X(clCreateContext)                                                                             \
    X(clCreateImage)                                                                               \
    X(clCreateKernel)                                                                              \
    X(clCreateProgramWithBinary)                                                                   \
    X(clCreateProgramWithSource)                                                                   \
    X(clCreateSampler)                                                                             \
    X(clEnqueueCopyBuffer)                                                                         \
    X(clEnqueueCopyBufferRect)                                                                     \
    X(clEnqueueCopyImageToBuffer)                                                                  \
    X(clEnqueueMapBuffer)                                                                          \
    X(clEnqueueNDRangeKernel)                                                                      \
    X(clEnqueueReadBuffer)                                                                         \
    X(clEnqueueReadBufferRect)                                                                     \
    X(clEnqueueUnmapMemObject)                                                                     \
    X(clEnqueueWriteBuffer)                                                                        \
    X(clFinish)                                                                                    \
    X(clGetDeviceIDs)                                                                              \
    X(clGetDeviceInfo)                                                                             \
    X(clGetKernelWorkGroupInfo)                                                                    \
    X(clGetPlatformIDs)                                                                            \
    X(clGetPlatformInfo)                                                                           \
    X(clGetProgramInfo)                                                                            \
    X(clGetProgramBuildInfo)                                                                       \
    X(clReleaseCommandQueue)                                                                       \
    X(clReleaseContext)                                                                            \
    X(clReleaseKernel)                                                                             \
    X(clReleaseMemObject)                                                                          \
    X(clReleaseSampler)                                                                            \
    X(clSetKernelArg)

// The result is stored even when it is null, so a missing function leaves a null entry that
// entryMap() shows as '0'. Entry is the member's own pointer type, taken from the OpenCL header,
// so the lookup needs no second list of signatures.
template <typename Entry>
bool resolve(const platform::DynamicLibrary& library, Entry& entry, const char* name) {
    entry = library.function<Entry>(name);
    return entry != nullptr;
}

} // namespace

void OpenClApi::load() {
    // When the library does not open, no entry is touched and the whole table stays null.
    if (!library_.open(settingValue(Setting::kOpenClLibrary)))
        return;
        // An entry that does not resolve ends the load: the ones before it keep their values.
#define ME_OPENCL_RESOLVE(name)                                                                    \
    if (!resolve(library_, name, #name))                                                           \
        return;
    // Inside the class each name means the member pointer, which hides the global OpenCL function
    // of the same name. The flag is set only after the last lookup, and its release order pairs
    // with the acquire in isLoaded(): a thread that reads true also sees the filled pointers.
    ME_OPENCL_LOAD_ORDER(ME_OPENCL_RESOLVE)
#undef ME_OPENCL_RESOLVE
    loaded_.store(true, std::memory_order_release);
}

bool OpenClApi::ensureLoaded() {
    // Threads that arrive during the load wait here until it has ended, so the flag read next is
    // final. An early return from load() uses up loadOnce_ just as a full load does.
    std::call_once(loadOnce_, [this] { load(); });
    return isLoaded();
}

// Reads the plain pointers without synchronization, so call it after ensureLoaded() has returned.
// The load order differs from the table order, so a '0' can stand before a '1': if
// clEnqueueCopyBufferRect is missing, the map is nine '1', then "01" for the Rect copy and the
// plain copy, then 21 '0'.
std::string OpenClApi::entryMap() const {
    std::string map;
#define ME_OPENCL_MARK(name) map += name ? '1' : '0';
    ME_OPENCL_ENTRIES(ME_OPENCL_MARK)
#undef ME_OPENCL_MARK
    return map;
}

std::size_t OpenClApi::resolvedEntries() const {
    std::size_t n = 0;
    // Counting the marks keeps this in step with entryMap(): the example there gives 10.
    for (const char c : entryMap())
        n += c == '1';
    return n;
}

OpenClApi& openClApi() {
    // Destroyed when the plug-in is unloaded, which frees the loader library.
    static OpenClApi api;
    return api;
}

bool isOpenClLoaded() {
    // Does not start a load, so the answer is false until ensureLoaded() has succeeded somewhere.
    return openClApi().isLoaded();
}

void initOpenCl() {
    // Separate from loadOnce_: it limits the log message to one, and the message still comes if
    // ensureLoaded() was called earlier by another path.
    static std::once_flag once;
    std::call_once(once, [] {
        const bool loaded = openClApi().ensureLoaded();
        if (isLogEnabled(kTraceLogChannel))
            logText(kTraceLogChannel,
                    LocalizedText(msg::kOpenClLoaded).argChar('a', loaded ? 'y' : 'n'));
    });
}

} // namespace me
