#pragma once

#include "runtime/threads/kernel_objects.h"

#include <cstdint>
#include <functional>
#include <future>
#include <string>

namespace me {

class DeviceCache;

// Where a write of the channel stands, for tests that stop a writer there.
enum class ChannelWriteStep {
    kInPlaceHalfWritten, // marked, half of the new bytes copied over the old ones
    kCopiedBeforeHeader  // new bytes copied to fresh room, header not yet stored
};

// The names of the channel's own objects carry the process and the version: only modules of
// one version in one process meet on them.
inline constexpr ObjectNameScope kPerModule{.process = true, .version = true};

// Everything the channel, its sessions and the render lock take from their surroundings, so
// tests can run several "modules" in one process, meet a peer process under their own names,
// and shorten the waits.
struct ChannelOptions {
    // The name of a shared object from its two letters and whether the process id and the
    // plug-in version are part of it.
    std::function<std::string(char, char, ObjectNameScope)> objectName;
    // Which module of the process does the shared work (the shared-resource status).
    std::function<std::int32_t()> ownerStatus;
    long handshakeTimeoutMs = 1000;
    long lockTimeoutMs = 6000;
    long renderLockTimeoutMs = 45000;
    long enumerationTimeoutMs = 54000;
    // Longest single wait of a poll in a host call, below the stall monitor's limit.
    long waitSliceMs = 30000;
    std::function<std::int64_t()> wallClockMs;
    // Starts a session's worker thread; false when it could not be started.
    std::function<bool(const std::string& name, std::function<void()> body,
                       std::future<std::int32_t>& done)>
        startThread;
    // Fills an empty device list from the machine's back-ends (the device-list task's work).
    std::function<void(DeviceCache&)> enumerate;
    // Called at each step of a write; empty outside tests.
    std::function<void(ChannelWriteStep)> writeStep;
};

// The plug-in's own options: its object names, its shared-resource status, the fixed waits,
// the system clock and detached worker threads.
ChannelOptions defaultChannelOptions();

} // namespace me
