// An OpenCL library for the plug-in and the bench's own back-end to open in place of the loader
// (ME_OPENCL_LIBRARY): it records kernel launches and hands every call on to the loader. Calls
// it does not define reach the loader, its dependency, directly.
#include "../launch_recorder.h"

// Has to stand before cl.h, which reads it to choose the API level it declares; clCreateImage
// belongs to OpenCL 1.2.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <chrono>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <optional>

namespace me::bench {
namespace {

// Smaller buffers hold parameters and constants, not pixels.
constexpr std::size_t kLargeBuffer = 64 * 1024;

// Looks a function up in the loader itself, since a plain call by that name could land on this
// library's own definition and recurse. RTLD_NOLOAD only finds a loader already in the process and
// never brings in a second one; the result is null if the loader or the name is missing.
template <typename F>
F loaderEntry(const char* name) {
    static void* loader = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_NOLOAD);
    return loader ? reinterpret_cast<F>(dlsym(loader, name)) : nullptr;
}

struct Loader {
// Gives each entry a member with the name and exact type of the OpenCL function, filled when the
// Recorder is made.
#define ME_LOADER_ENTRY(name) decltype(&::name) name = loaderEntry<decltype(&::name)>(#name);
    ME_LOADER_ENTRY(clCreateBuffer)
    ME_LOADER_ENTRY(clCreateImage)
    ME_LOADER_ENTRY(clReleaseMemObject)
    ME_LOADER_ENTRY(clSetKernelArg)
    ME_LOADER_ENTRY(clEnqueueNDRangeKernel)
    ME_LOADER_ENTRY(clFinish)
#undef ME_LOADER_ENTRY
};

// State shared by all the entry points. lock guards everything except real, which is set at
// construction and only read afterwards, so calls into the loader need not hold it. sizes tells
// which handles are known memory objects, bound mirrors the memory arguments of each kernel, and
// started has a value only between a recorded launch and the next finish.
struct Recorder {
    std::mutex lock;
    Loader real;
    std::map<cl_mem, std::size_t> sizes;
    std::map<cl_kernel, std::map<cl_uint, cl_mem>> bound;
    bool recording = false;
    std::optional<std::chrono::steady_clock::time_point> started;
    Launch pending;
    std::vector<Launch> launches;
};

Recorder& recorder() {
    static Recorder* made = new Recorder; // the entries reach it until the process ends
    return *made;
}

std::size_t sizeOf(cl_mem memory) {
    std::size_t size = 0;
    return clGetMemObjectInfo(memory, CL_MEM_SIZE, sizeof size, &size, nullptr) == CL_SUCCESS ? size
                                                                                              : 0;
}

// The size is asked for before the lock is taken, and a failed creation, which gives null, leaves
// no entry.
void remember(cl_mem memory) {
    if (memory) {
        const std::size_t size = sizeOf(memory);
        const std::lock_guard hold(recorder().lock);
        recorder().sizes[memory] = size;
    }
}

} // namespace
} // namespace me::bench

using namespace me::bench;

// The build hides symbols by default; these are the library's interface.
#define ME_SHIM_EXPORT __attribute__((visibility("default")))

extern "C" {

ME_SHIM_EXPORT cl_mem CL_API_CALL clCreateBuffer(cl_context context, cl_mem_flags flags,
                                                 std::size_t size, void* host, cl_int* error) {
    cl_mem made = recorder().real.clCreateBuffer(context, flags, size, host, error);
    remember(made);
    return made;
}

ME_SHIM_EXPORT cl_mem CL_API_CALL clCreateImage(cl_context context, cl_mem_flags flags,
                                                const cl_image_format* format,
                                                const cl_image_desc* desc, void* host,
                                                cl_int* error) {
    cl_mem made = recorder().real.clCreateImage(context, flags, format, desc, host, error);
    remember(made);
    return made;
}

ME_SHIM_EXPORT cl_int CL_API_CALL clReleaseMemObject(cl_mem memory) {
    {
        // Forgotten before the real release: afterwards the driver could give the same handle to a
        // new object on another thread, and that object's entry would be erased instead.
        const std::lock_guard hold(recorder().lock);
        recorder().sizes.erase(memory);
    }
    return recorder().real.clReleaseMemObject(memory);
}

ME_SHIM_EXPORT cl_int CL_API_CALL clSetKernelArg(cl_kernel kernel, cl_uint index, std::size_t size,
                                                 const void* value) {
    {
        Recorder& r = recorder();
        const std::lock_guard hold(r.lock);
        auto& args = r.bound[kernel];
        cl_mem memory = nullptr;
        // An argument of a handle's size, 8 bytes on a 64-bit system, may just as well be a plain
        // number, so it counts as memory only if its value is a known handle. A null value, as for
        // local memory, never does. Any other argument erases what was bound at that index, so an
        // old buffer is not counted for later launches.
        if (size == sizeof memory && value)
            memory = *static_cast<const cl_mem*>(value);
        if (memory && r.sizes.count(memory))
            args[index] = memory;
        else
            args.erase(index);
    }
    return recorder().real.clSetKernelArg(kernel, index, size, value);
}

ME_SHIM_EXPORT cl_int CL_API_CALL clEnqueueNDRangeKernel(
    cl_command_queue queue, cl_kernel kernel, cl_uint dimensions, const std::size_t* offset,
    const std::size_t* global, const std::size_t* local, cl_uint waits, const cl_event* waitList,
    cl_event* event) {
    Recorder& r = recorder();
    {
        const std::lock_guard hold(r.lock);
        if (r.recording) {
            Launch launch;
            // Zeroed and queried with one byte less, so the name always ends in a null. If the
            // query fails the launch keeps an empty name.
            char name[128] = {};
            if (clGetKernelInfo(kernel, CL_KERNEL_FUNCTION_NAME, sizeof name - 1, name, nullptr) ==
                CL_SUCCESS)
                launch.kernel = name;
            // Dimensions the launch does not have count as 1, so a one-dimensional launch of 4096
            // items is 4096 x 1.
            launch.width = dimensions > 0 ? global[0] : 1;
            launch.height = dimensions > 1 ? global[1] : 1;
            for (const auto& [index, memory] : r.bound[kernel]) {
                // OpenCL keeps arguments between launches, so the map may still hold a handle
                // released since; it then counts as 0 bytes. A buffer of 65536 bytes is counted
                // and one of 4096 is not.
                const std::size_t size = r.sizes.count(memory) ? r.sizes[memory] : 0;
                if (size >= kLargeBuffer)
                    launch.boundBytes += size;
            }
            // There is room for one unfinished launch: another before the next clFinish would
            // replace it. The clock starts ahead of the real enqueue, so its cost is part of the
            // measured time.
            r.pending = launch;
            r.started = std::chrono::steady_clock::now();
        }
    }
    return r.real.clEnqueueNDRangeKernel(queue, kernel, dimensions, offset, global, local, waits,
                                         waitList, event);
}

ME_SHIM_EXPORT cl_int CL_API_CALL clFinish(cl_command_queue queue) {
    Recorder& r = recorder();
    // The real finish runs first and without the lock, so the time below includes the wait for the
    // kernel and other threads are not held up meanwhile.
    const cl_int result = r.real.clFinish(queue);
    const std::lock_guard hold(r.lock);
    // A finish with no recorded launch before it adds nothing, and the reset keeps a second finish
    // from adding the same launch twice.
    if (r.started) {
        r.pending.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *r.started).count();
        r.launches.push_back(r.pending);
        r.started.reset();
    }
    return result;
}

// The bench's side of the recording.
ME_SHIM_EXPORT void me_launches_begin() {
    // Drops launches left from before; until this is called the entry points only track memory and
    // arguments.
    const std::lock_guard hold(recorder().lock);
    recorder().launches.clear();
    recorder().recording = true;
}

// The vector crosses the library boundary as a C++ object, so both sides must be built with the
// same Launch layout and standard library.
ME_SHIM_EXPORT void me_launches_end(std::vector<Launch>* out) {
    const std::lock_guard hold(recorder().lock);
    recorder().recording = false;
    // A launch still unfinished here is dropped, so a later clFinish cannot add it to the next
    // recording.
    recorder().started.reset();
    *out = std::move(recorder().launches);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    recorder().launches.clear();
}

} // extern "C"
