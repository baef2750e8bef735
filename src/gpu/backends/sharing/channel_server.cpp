/*
 * Serialises rendering between processes with a named lock and a counter in shared memory. Each
 * acquisition raises the counter while the lock is held, and a waiter whose wait runs out compares
 * it with the value it last saw to choose between another wait and giving up.
 */
#include "gpu/backends/sharing/channel_server.h"

#include "messages/channel.h"
#include "runtime/errors/error_codes.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"
#include "runtime/trace/trace_scope.h"

namespace me {
namespace {

constexpr SourceLine kRenderLockLine{56};

void log(StoredMessage message) {
    if (isLogEnabled(0))
        logText(0, LocalizedText(message));
}

} // namespace

ChannelServer::ChannelServer(const ChannelOptions& options)
    : timeoutMs_(options.renderLockTimeoutMs) {
    hasCounter_ = counterSection_.create(options.objectName('R', 'H', {}), sizeof(std::int32_t)) &&
                  counterSection_.size() >= sizeof(std::int32_t);
    // Starting from the present value keeps acquisitions made before this object existed from
    // passing as progress.
    if (hasCounter_)
        lastCount_ = counter().load();
    renderLock_.create(options.objectName('G', 'C', {}));
}

// Valid only while hasCounter_ is true: the constructor has then checked that the view holds a
// whole int32.
std::atomic_ref<std::int32_t> ChannelServer::counter() const {
    return std::atomic_ref<std::int32_t>(*reinterpret_cast<std::int32_t*>(counterSection_.view()));
}

std::int32_t ChannelServer::count() const {
    return hasCounter_ ? counter().load() : 0;
}

ScopedLock& ChannelServer::requestLoop(ScopedLock& guard) {
    TraceScope scope("ACRL");
    log(msg::kRenderLockWaiting);
    for (;;) {
        ScopedLock taken = renderLock_.tryLock(timeoutMs_);
        if (taken.ownsLock()) {
            if (hasCounter_)
                lastCount_ = counter().fetch_add(1) + 1;
            log(msg::kRenderLockTaken);
            guard = std::move(taken);
            return guard;
        }
        const std::int32_t now = count();
        // The exchange also sets the baseline for the next round: with 7 stored and 9 read the
        // wait goes on, and if 9 is read again it ends. Without a counter the first timeout ends
        // it.
        const bool progressed = hasCounter_ && lastCount_.exchange(now) != now;
        log(progressed ? msg::kRenderLockBusy : msg::kRenderLockStuck);
        if (!progressed)
            break;
        TraceScope marker("ARLR");
    }
    currentErrorContext().report(code::kRenderLock, kNoDetail, module::kRuntime, kRenderLockLine,
                                 scope);
    // Replaces whatever the caller's guard held, so a lock from an earlier call cannot look like
    // success.
    guard = ScopedLock();
    return guard;
}

} // namespace me
