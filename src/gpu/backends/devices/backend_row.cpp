/*
 * Holds the process-wide table of back-end functions, one row per framework, and hands out copies
 * of its rows. Reads and replacements take the same lock, so a caller gets either the old row or
 * the new one, whole.
 */
#include "gpu/backends/devices/backend_row.h"

#include "gpu/backends/cuda/cuda_backend.h"
#include "gpu/backends/opencl/opencl_backend.h"
#include "platform/lock.h"
#include "platform/never_destroyed.h"

#include <array>
#include <utility>

namespace me {
namespace {

// Row 0 stays empty so that a framework code serves directly as the index.
struct Rows {
    Mutex lock;
    // Indexed by framework.
    std::array<BackendRow, 3> rows{BackendRow{}, openClBackendRow(), cudaBackendRow()};
};

Rows& rows() {
    static NeverDestroyed<Rows> table; // read by devices that may outlive static destruction
    return *table;
}

bool isRowFramework(std::int32_t framework) {
    return framework == kFrameworkOpenCl || framework == kFrameworkCuda;
}

} // namespace

// Returns a copy, so the caller runs the row's functions after the lock is released, and a later
// replacement does not affect them.
BackendRow backendRow(std::int32_t framework) {
    if (!isRowFramework(framework))
        return {};
    Rows& table = rows();
    const ScopedLock guard = table.lock.lock();
    return table.rows[std::size_t(framework)];
}

BackendRow setBackendRow(std::int32_t framework, BackendRow row) {
    // Guards the array index; a row offered for another framework is dropped.
    if (!isRowFramework(framework))
        return {};
    Rows& table = rows();
    const ScopedLock guard = table.lock.lock();
    return std::exchange(table.rows[std::size_t(framework)], std::move(row));
}

} // namespace me
