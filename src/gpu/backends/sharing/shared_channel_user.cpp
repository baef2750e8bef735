/*
 * Gives one consumer access to a participant's blocks through its own session and its own record
 * of what it has seen. The constructor registers the spec and opens the session, start opens the
 * channel and launches the work, and query polls the session and fetches blocks once it is done.
 * The first failure at any stage is kept, and from then on query answers failed without polling.
 */
#include "gpu/backends/sharing/shared_channel_user.h"

#include "gpu/backends/devices/blob.h"
#include "gpu/backends/sharing/channel_session.h"
#include "gpu/backends/sharing/channel_task.h"

namespace me {

SharedChannelUser::SharedChannelUser(SharedMemoryChannel& channel,
                                     std::shared_ptr<ChannelTask> task,
                                     const ChannelSessionSpec& spec)
    : channel_(channel), session_(ChannelSession::create(channel, spec, std::move(task))),
      blockIds_(spec.blockIds) {
    channel_.registerSpec(spec);
    // try_emplace keeps the first entry if the spec lists an id twice.
    for (const std::int32_t blockId : blockIds_)
        seen_.try_emplace(blockId, 0);
    const ChannelSession::Status status = session_->open();
    if (status.state == ChannelSession::kClosed)
        setFailed(status.closeCode);
}

SharedChannelUser::~SharedChannelUser() = default;

void SharedChannelUser::start() {
    // This code stands only when the channel does not open; otherwise a closed session supplies
    // its own.
    std::int32_t code = kChannelUnavailable;
    if (channel_.open()) {
        const ChannelSession::Status status = session_->start();
        if (status.state != ChannelSession::kClosed)
            return;
        code = status.closeCode;
    }
    setFailed(code);
}

QueryResult SharedChannelUser::query(std::int32_t blockId, bool noWait, ChangeSet* changes) {
    if (ok()) {
        const ChannelSession::Status status = session_->poll(noWait);
        switch (status.state) {
        case ChannelSession::kClosed:
            setFailed(status.closeCode);
            break;
        case ChannelSession::kPending:
            // A full wait that ends pending counts as failure, while a mere look does not. This
            // call still answers pending, and the next one returns the stored code.
            if (!noWait)
                setFailed(kStillRunning);
            return {QueryResult::kPending, 0, 0};
        default:
            if (blockId == kAllBlocks) {
                for (const std::int32_t id : blockIds_)
                    if (!fetch(id, changes))
                        break;
            } else {
                fetch(blockId, changes);
            }
            break;
        }
    }
    // The status is read again because the poll or a fetch above may have set a failure.
    const std::lock_guard guard(statusMutex_);
    if (ok_)
        return {QueryResult::kReady, 1, 0};
    return {QueryResult::kFailed, 0, statusCode_};
}

bool SharedChannelUser::fetch(std::int32_t blockId, ChangeSet* changes) {
    BlobReader reader(blockId);
    bool changed = false;
    const bool read = channel_.readBlock(reader, seen_, changed);
    if (changes) {
        changes->changed = changes->changed || changed;
        // The id is recorded for every block asked for, even one that is unchanged or unreadable;
        // `changed` gathers over several fetches and is not reset here.
        changes->ids.insert(blockId);
    }
    if (read && changed)
        onBlockChanged(reader, changes);
    if (!read)
        setFailed(kBlockUnreadable);
    // Returns the user's whole status rather than `read`, so a failure recorded while
    // onBlockChanged ran also stops the loop in query.
    return ok();
}

void SharedChannelUser::setFailed(std::int32_t code) {
    const std::lock_guard guard(statusMutex_);
    // Later failures are often consequences of the first, so its code stays.
    if (!ok_)
        return;
    ok_ = false;
    statusCode_ = code;
}

bool SharedChannelUser::hasSeen(std::int32_t blockId) {
    return channel_.hasSeen(blockId, seen_);
}

bool SharedChannelUser::readBlock(BlobReader& reader, bool& changed) {
    return channel_.readBlock(reader, seen_, changed);
}

bool SharedChannelUser::writeBlock(const BlobWriter& writer) {
    return channel_.writeBlock(writer.blockId(), writer.bytes(), &seen_);
}

// Ends waiting, not the work: the worker runs on. A query blocked in poll notices within about 100
// ms, gets pending and records kStillRunning.
void SharedChannelUser::cancel() {
    session_->cancel();
}

bool SharedChannelUser::ok() const {
    const std::lock_guard guard(statusMutex_);
    return ok_;
}

std::int32_t SharedChannelUser::statusCode() const {
    const std::lock_guard guard(statusMutex_);
    return statusCode_;
}

// Does nothing by default; fetch calls it only after a successful read of a changed block.
void SharedChannelUser::onBlockChanged(BlobReader&, ChangeSet*) {}

} // namespace me
