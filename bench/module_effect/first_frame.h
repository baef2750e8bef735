#pragma once

// effect-host rendering a short clip in a process of its own, with its first frame timed against
// the rest: inside one process PoCL and the plug-in keep what they compiled, which would hide
// the first frame's cost.

#include <filesystem>
#include <string>

namespace me::bench {

// A fresh folder under the temporary one, removed with its contents.
struct ScratchFolder {
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::filesystem::path path;
};

struct ClipTiming {
    double firstMs = -1.0; // negative: the run failed
    double medianMs = -1.0;
    std::string error;
};

// Runs `effect-host render:3 --timing` at width x height with its per-user data (the program
// cache) in dataFolder and an empty PoCL kernel cache.
ClipTiming timeFirstFrame(const std::filesystem::path& dataFolder, int width, int height);

} // namespace me::bench
