#pragma once

#include <cstdint>
#include <string>

namespace me {

// Which copy of the plug-in in this process does the work that one copy does for all (report
// status, the GPU device list): the one that holds the per-process, per-version named lock.
enum SharedResourceStatus : std::int32_t {
    kSharedResourceUnknown = 0,     // not yet computed
    kSharedResourceUnavailable = 1, // the named lock cannot be made
    kSharedResourceHeld = 2,        // this copy holds it for the rest of the process
    kSharedResourceElsewhere = 3,   // another copy holds it
};

// Computed once per copy of the module; the copy that obtains the lock keeps it.
std::int32_t sharedResourceStatus();
std::string sharedResourceStatusText(std::int32_t status);

} // namespace me
