#pragma once

#include "gpu/backends/sharing/channel_participant.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

// The byte layout of the channel's shared sections, apart from the sections themselves: a
// header copy is read, checked and changed here, then stored back whole.
namespace me::channel {

inline constexpr std::uint64_t kFixedHeaderSize = 40;
inline constexpr std::uint64_t kParticipantEntrySize = 16;
inline constexpr std::uint64_t kBlockEntrySize = 40;
// The smallest data section: growth is rare with at least this much room.
inline constexpr std::uint64_t kMinDataSize = 0x500000;

constexpr std::uint64_t headerSize(std::uint64_t participants, std::uint64_t blocks) {
    return kFixedHeaderSize + kParticipantEntrySize * participants + kBlockEntrySize * blocks;
}

enum ParticipantState : std::int32_t { kWaiting = 0, kRunning = 1, kDone = 2 };

struct HeaderFields {
    std::int32_t generation = 0; // number of the current data section; 0 while there is none
    std::uint32_t mark = 0;      // not 0 while a write changes bytes in place
    std::uint64_t capacity = 0;  // bytes of the current data section
    std::uint64_t free = 0;      // bytes not taken by block sizes
    std::uint64_t used = 0;      // end of the allocated area
    std::uint64_t tail = 0;      // contiguous free bytes after `used`
};

struct ParticipantEntry {
    std::uint8_t id = 0;
    std::int32_t state = kWaiting;
    std::int64_t timeMs = 0; // wall clock of the last state change
};

struct BlockEntry {
    std::int32_t blockId = 0;
    std::uint64_t offset = 0;
    std::uint64_t capacity = 0;
    std::uint64_t size = 0;
    std::int32_t version = 0; // 0: never written
};

// A header's bytes, with accessors that copy fields in and out (no overlays on shared bytes).
class Header {
public:
    Header() = default;
    // A header read from shared bytes with the counts the specs make; bytes of another size
    // keep no entries (hasSizeFault).
    Header(std::vector<std::byte> bytes, std::size_t participants, std::size_t blocks);
    // A fresh header for the specs: every participant waiting since nowMs, no block written.
    static Header laidOut(const std::map<std::uint8_t, ChannelSessionSpec>& specs,
                          std::int64_t nowMs);

    const std::vector<std::byte>& bytes() const { return bytes_; }
    std::size_t participantCount() const { return participants_; }
    std::size_t blockCount() const { return blocks_; }
    bool hasSizeFault() const { return sizeFault_; }

    HeaderFields fields() const;
    void setFields(const HeaderFields& fields);
    ParticipantEntry participant(std::size_t index) const;
    void setParticipant(std::size_t index, const ParticipantEntry& entry);
    BlockEntry block(std::size_t index) const;
    void setBlock(std::size_t index, const BlockEntry& entry);

    std::optional<std::size_t> findParticipant(std::uint8_t id) const;
    std::optional<std::size_t> findBlock(std::int32_t blockId) const;

private:
    std::size_t blockAt(std::size_t index) const;

    std::vector<std::byte> bytes_ = std::vector<std::byte>(kFixedHeaderSize);
    std::size_t participants_ = 0;
    std::size_t blocks_ = 0;
    bool sizeFault_ = false;
};

// Why a header is refused; kOk when every check holds.
enum class HeaderFault {
    kOk,
    kSize,            // not exactly the size the specs make
    kMissingEntry,    // a participant or block of the specs has no entry
    kGeneration,      // negative, or a data section smaller than `capacity`
    kSpace,           // `used` + `tail`, or `free`, do not add up
    kBlockBounds,     // a size above its capacity, or a block past `used`
    kOverlap,         // two blocks share bytes
    kVersion,         // a negative version
    kInterruptedWrite // a writer died while it changed bytes in place
};

// The checks made at every take of the channel lock. dataSize is the mapped size of the data
// section of the header's generation (ignored while there is none).
HeaderFault checkHeader(const Header& header,
                        const std::map<std::uint8_t, ChannelSessionSpec>& specs,
                        std::optional<std::uint64_t> dataSize);

// How a block of n bytes finds room.
enum class Placement {
    kSame,        // its size does not change
    kInPlace,     // it fits where it is
    kAtEnd,       // it moves to the free tail
    kCompactHere, // the other blocks move to the front of this section
    kGrow         // a new, larger section takes everything
};

struct ResizePlan {
    Placement placement = Placement::kSame;
    std::uint64_t newDataSize = 0; // kGrow only
};

ResizePlan planResize(const Header& header, std::size_t block, std::uint64_t n);

// Moves every block but `skip` to the front of `to`, in table order, reading them from `from`
// (which may be the same bytes as `to`: no byte is read after it was overwritten). Updates
// their entries (capacity := size) and returns the end of the moved blocks.
std::uint64_t compact(Header& header, std::span<const std::byte> from, std::span<std::byte> to,
                      std::optional<std::size_t> skip);

// Gives block `index` n bytes at `offset` with the space fields that follow: after a compaction
// (offset is its end) or a growth to `capacity`.
void placeAfterCompaction(Header& header, std::size_t index, std::uint64_t offset, std::uint64_t n,
                          std::uint64_t capacity);
// Applies kSame, kInPlace or kAtEnd to the header.
void applySimplePlacement(Header& header, std::size_t index, Placement placement, std::uint64_t n);

// How long users of participant `id` should wait for it, in ms; none when a spec or entry is
// missing. Each participant's share is clamped to 0 .. its budget + 90000 ms, whatever the
// shared time says.
std::optional<std::int64_t> estimateWait(const Header& header,
                                         const std::map<std::uint8_t, ChannelSessionSpec>& specs,
                                         std::uint8_t id, std::int64_t nowMs);

} // namespace me::channel
