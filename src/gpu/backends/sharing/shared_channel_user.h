#pragma once

#include "gpu/backends/sharing/channel_participant.h"
#include "gpu/backends/sharing/shared_memory_channel.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace me {

class BlobReader;
class BlobWriter;
class ChannelSession;
class ChannelTask;

// The answer of a status query: ready, failed with the user's code, or still pending.
struct QueryResult {
    enum Result : std::int32_t { kReady = 0, kFailed = 1, kPending = 2 };
    std::int32_t result = kReady;
    std::uint8_t isOk = 0;
    std::int32_t code = 0;
    friend bool operator==(const QueryResult&, const QueryResult&) = default;
};

// What a query looked at: whether some block was read because it changed, and which ids.
struct ChangeSet {
    bool changed = false;
    std::set<std::int32_t> ids;
};

// A module's handle on one participant of the shared-memory channel: registers it, opens its
// session, starts the work when this module owns it, and reads the participant's blocks as
// they change. Its status is sticky: the first failure's code stays for good. It keeps the
// block versions it has read itself, so each user of a module reads a block once.
class SharedChannelUser {
public:
    // Stands for every block of the participant in query().
    static constexpr std::int32_t kAllBlocks = 24920;

    enum StatusCode : std::int32_t {
        kChannelUnavailable = 100,
        kStillRunning = 101,
        kBlockUnreadable = 102,
    };

    SharedChannelUser(SharedMemoryChannel& channel, std::shared_ptr<ChannelTask> task,
                      const ChannelSessionSpec& spec);
    virtual ~SharedChannelUser();
    SharedChannelUser(const SharedChannelUser&) = delete;
    SharedChannelUser& operator=(const SharedChannelUser&) = delete;

    // Opens the channel and starts the session's work where this module owns it.
    void start();
    // Whether the participant is done and the block (or every block) read; while it is
    // pending, waits up to its estimated time unless noWait, and a wait that ends pending fails
    // the user with 101 for the next query.
    QueryResult query(std::int32_t blockId, bool noWait, ChangeSet* changes);
    // Reads the block when it changed; false once the user has failed.
    bool fetch(std::int32_t blockId, ChangeSet* changes);
    // Fails the user, unless it failed before: the first code stays.
    void setFailed(std::int32_t code);
    bool hasSeen(std::int32_t blockId);
    bool readBlock(BlobReader& reader, bool& changed);
    bool writeBlock(const BlobWriter& writer);
    // Stops every wait for the participant's work.
    void cancel();

    bool ok() const;
    std::int32_t statusCode() const;
    SharedMemoryChannel& channel() const { return channel_; }

protected:
    // Called for each block read because it changed.
    virtual void onBlockChanged(BlobReader& reader, ChangeSet* changes);

private:
    SharedMemoryChannel& channel_;
    mutable std::mutex statusMutex_; // ok_ and statusCode_
    bool ok_ = true;
    std::int32_t statusCode_ = 0;
    const std::shared_ptr<ChannelSession> session_;
    const std::vector<std::int32_t> blockIds_;
    BlockVersions seen_; // under the channel lock
};

} // namespace me
