/*
 * Settles once whether this copy of the module holds a named lock, and remembers the answer. The
 * first call tries the lock without waiting and puts the result in the snapshot registry; later
 * calls return the stored status.
 */
#include "files/shared_resource.h"

#include "runtime/text/code_text_table.h"
#include "runtime/text/string_helpers.h"
#include "runtime/threads/kernel_objects.h"
#include "runtime/trace/snapshot_registry.h"
#include "runtime/trace/trace_event.h"

namespace me {
namespace {

constexpr CodeTextRow kStatusTexts[] = {
    {kSharedResourceUnknown, "unknown"},
    {kSharedResourceUnavailable, "unavailable"},
    {kSharedResourceHeld, "held"},
    {kSharedResourceElsewhere, "held elsewhere"},
};

NamedLock& sharedResourceLock() {
    static NamedLock lock;
    return lock;
}

} // namespace

std::int32_t sharedResourceStatus() {
    static Mutex mutex;
    static std::int32_t status = kSharedResourceUnknown;
    // Makes a second caller wait for the first one's answer instead of trying the lock itself.
    const ScopedLock held = mutex.lock();
    // Unknown doubles as the mark for "not computed", so each branch below has to store some other
    // value.
    if (status != kSharedResourceUnknown)
        return status;
    NamedLock& lock = sharedResourceLock();
    if (!lock.create(kernelObjectName('X', 'S', {.process = true, .version = true}))) {
        status = kSharedResourceUnavailable;
    } else if (ScopedLock claim = lock.tryLock(0); claim.ownsLock()) {
        claim.clear(); // held until the process ends
        status = kSharedResourceHeld;
    } else {
        status = kSharedResourceElsewhere;
    }
    SnapshotRegistry::instance()
        .update(makeTag("ShCS"), SnapshotRegistry::kFirstOnly)
        .addText("CS", sharedResourceStatusText(status));
    return status;
}

std::string sharedResourceStatusText(std::int32_t status) {
    static constexpr CodeTextTable table(kStatusTexts);
    return table.text(status);
}

} // namespace me
