#pragma once

#include "gpu/backends/devices/blob.h"
#include "gpu/backends/sharing/channel_layout.h"
#include "gpu/backends/sharing/channel_options.h"
#include "gpu/backends/sharing/channel_participant.h"
#include "gpu/backends/sharing/channel_section.h"
#include "runtime/threads/kernel_objects.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace me {

class TraceScope;

// The block versions one reader has taken, by block id; 0 for none yet.
using BlockVersions = std::map<std::int32_t, std::int32_t>;

// Where modules of one version in one process meet: a table of participants with their
// progress and a table of versioned blocks, in named shared memory under a named lock. Every
// value read from the shared sections is checked at each take of the lock; a failed check, a
// lock that cannot be had, or a peer that never became ready fails the channel for good.
class SharedMemoryChannel {
public:
    enum State : std::int32_t { kNotOpened = 0, kReady = 1, kFailed = 2 };

    explicit SharedMemoryChannel(ChannelOptions options);
    SharedMemoryChannel(const SharedMemoryChannel&) = delete;
    SharedMemoryChannel& operator=(const SharedMemoryChannel&) = delete;

    // The module's channel, with the plug-in's own options.
    static SharedMemoryChannel& instance();

    // Registration comes before open(); the header is sized from what is registered then.
    void registerSpec(const ChannelSessionSpec& spec);
    // Opens the channel once; true while it is ready. The owner module lays out the header.
    bool open();
    bool isReady() const { return state_.load() == kReady; }
    State state() const { return static_cast<State>(state_.load()); }

    // Copies the block into `bytes` when its version is newer than the one in `seen`, which
    // then takes the new version. `seen` is touched only under the channel lock.
    bool readBlock(std::int32_t blockId, BlockVersions& seen, std::vector<unsigned char>& bytes,
                   bool& changed);
    // The same for the reader's block; the reader is loaded only when the block changed.
    bool readBlock(BlobReader& reader, BlockVersions& seen, bool& changed);
    // Stores the bytes as the block; `seen`, when given, counts the new version as read.
    bool writeBlock(std::int32_t blockId, std::span<const unsigned char> bytes,
                    BlockVersions* seen);
    // Whether `seen` holds a version of the block (false when the channel fails).
    bool hasSeen(std::int32_t blockId, const BlockVersions& seen);

    // The same against the versions of the module as a whole. Unless keepUnseen, a write
    // counts as read by the module.
    bool readBlock(std::int32_t blockId, std::vector<unsigned char>& bytes, bool& changed) {
        return readBlock(blockId, seen_, bytes, changed);
    }
    bool readBlock(BlobReader& reader, bool& changed) { return readBlock(reader, seen_, changed); }
    bool writeBlock(std::int32_t blockId, std::span<const unsigned char> bytes, bool keepUnseen) {
        return writeBlock(blockId, bytes, keepUnseen ? nullptr : &seen_);
    }
    bool writeBlock(const BlobWriter& writer, bool keepUnseen) {
        return writeBlock(writer.blockId(), writer.bytes(), keepUnseen);
    }
    bool hasSeen(std::int32_t blockId) { return hasSeen(blockId, seen_); }

    void setParticipantState(std::uint8_t id, std::int32_t state);
    void setRunning(std::uint8_t id) { setParticipantState(id, channel::kRunning); }
    void setDone(std::uint8_t id) { setParticipantState(id, channel::kDone); }
    // How long the participant's users should wait for it.
    bool estimateWait(std::uint8_t id, std::int32_t& ms);

    // True for the first caller per participant: the module runs a participant's work once,
    // however many of its sessions would start it.
    bool claimWork(std::uint8_t id);

    const ChannelOptions& options() const { return options_; }

private:
    class Transaction;

    void fail() { state_.exchange(kFailed); }
    bool handshake();
    bool mapData(const channel::Header& header);
    void storeHeader(const channel::Header& header);
    void setMark();
    bool growAndWrite(Transaction& txn, std::size_t index, std::span<const unsigned char> bytes,
                      std::uint64_t newSize);
    void step(ChannelWriteStep at) const;

    const ChannelOptions options_;
    const std::string headerName_, dataName_, lockName_, readyName_;
    std::atomic<std::int32_t> state_{kNotOpened};

    std::mutex openMutex_;
    std::mutex registrationMutex_; // specs_ and seen_ before the open
    std::map<std::uint8_t, ChannelSessionSpec> specs_;
    BlockVersions seen_; // after the open, under lock_ only
    std::set<std::uint8_t> claimedWork_;
    std::size_t participantCount_ = 0, blockCount_ = 0;
    bool sealed_ = false; // the open has sized the header

    std::mutex handshakeMutex_;
    bool handshakeDone_ = false, handshakeOk_ = false;

    NamedLock lock_;
    NamedEvent readyEvent_;
    // Touched only under lock_.
    ChannelSection header_;
    ChannelSection data_;
    std::int32_t mappedGeneration_ = 0;
};

} // namespace me
