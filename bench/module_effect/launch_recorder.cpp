#include "launch_recorder.h"

#include <cstdlib>
#include <dlfcn.h>

namespace me::bench {
namespace {

// Before anything in the process opens OpenCL: the plug-in and the bench's own back-end both
// open the recording library in place of the loader.
[[maybe_unused]] const int kRecordingLoader = setenv("ME_OPENCL_LIBRARY", ME_LAUNCH_SHIM, 1);

using Begin = void (*)();
using End = void (*)(std::vector<Launch>*);

struct Shim {
    void* handle = dlopen(ME_LAUNCH_SHIM, RTLD_NOW | RTLD_LOCAL);
    Begin begin = handle ? reinterpret_cast<Begin>(dlsym(handle, "me_launches_begin")) : nullptr;
    End end = handle ? reinterpret_cast<End>(dlsym(handle, "me_launches_end")) : nullptr;
};

const Shim& shim() {
    static const Shim loaded;
    return loaded;
}

} // namespace

bool launchRecorderLoaded() {
    return shim().begin && shim().end;
}

LaunchRecording::LaunchRecording() {
    if (launchRecorderLoaded())
        shim().begin();
}

std::vector<Launch> LaunchRecording::finish() {
    std::vector<Launch> launches;
    if (launchRecorderLoaded())
        shim().end(&launches);
    return launches;
}

} // namespace me::bench
