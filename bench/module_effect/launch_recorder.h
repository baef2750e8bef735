#pragma once

// The kernel launches of the process, the plug-in's and the bench's own back-end's, recorded by
// an OpenCL library that both open in place of the loader: each launch's kernel, shape, time
// from enqueue to the finish that follows it, and the bytes of the images and large buffers
// bound to it. PoCL's queues have no profiling here, and the back-ends finish every launch
// before the next, so the pair of calls brackets the kernel's run.

#include <cstddef>
#include <string>
#include <vector>

namespace me::bench {

struct Launch {
    std::string kernel;
    std::size_t width = 0, height = 0; // the global size
    std::size_t boundBytes = 0;        // each bound image or large buffer once
    double seconds = 0.0;
};

// Records the launches from its making to finish().
class LaunchRecording {
public:
    LaunchRecording();
    std::vector<Launch> finish();
};

// Whether the recording library loaded.
bool launchRecorderLoaded();

} // namespace me::bench
