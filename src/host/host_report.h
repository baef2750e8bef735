#pragma once

// How the host interface reports failures: into the calling thread's error context, first
// error wins. Module ids of the host interface.

#include "runtime/error_context.h" // kNoDetail

#include <cstdint>
#include <string_view>

namespace me {

inline constexpr int kModulePlugin = 10;        // entries, dispatch, registries
inline constexpr int kModuleHostServices = 210; // service acquisition and host wrappers
inline constexpr int kModuleHostParams = 211;   // parameter write-back, host context queries
inline constexpr int kModuleHostCalls = 212;    // checked host calls
inline constexpr int kModuleHostDrawing = 213;  // custom control drawing

bool errorPending();
void reportError(std::int32_t code, std::uint32_t detail, int module, int line,
                 std::string_view text = {});

} // namespace me

namespace me {
std::int32_t pendingErrorCode();
void clearPendingError();
} // namespace me

namespace me {
// Makes the problem report of the thread's pending error at once (global teardown).
void reportPendingErrorsNow();
} // namespace me

namespace me {
// Errors reported while it lives are dropped when it closes; an error pending before stays.
class DroppedErrorScope {
public:
    DroppedErrorScope() : wasPending_(errorPending()) {}
    ~DroppedErrorScope() {
        if (!wasPending_)
            clearPendingError();
    }
    DroppedErrorScope(const DroppedErrorScope&) = delete;
    DroppedErrorScope& operator=(const DroppedErrorScope&) = delete;

private:
    bool wasPending_;
};
} // namespace me
