/*
 * Keeps one pending error for each thread: the first reported code sticks until it is cleared,
 * while detail, module, line and text are discarded.
 */
#include "host/host_report.h"

namespace me {

namespace {

struct PendingError {
    bool set = false;
    std::int32_t code = 0;
};

thread_local PendingError tPending;

} // namespace

bool errorPending() {
    return tPending.set;
}

void reportError(std::int32_t code, std::uint32_t, int, int, std::string_view) {
    if (!tPending.set)
        tPending = {true, code};
}

std::int32_t pendingErrorCode() {
    return tPending.set ? tPending.code : 0;
}
void clearPendingError() {
    tPending = {};
}

} // namespace me

namespace me {
void reportPendingErrorsNow() {}
} // namespace me
