/*
 * Keeps the header of a shared data channel as a plain byte buffer: a fixed part, then the
 * participant entries, then the block entries. A header is either laid out fresh from the session
 * specs or wrapped around existing bytes, and checkHeader has to accept the latter before the
 * placement functions do arithmetic on it. To resize a block, planResize picks the cheapest way.
 * Then applySimplePlacement updates the header alone, or compact moves the data and
 * placeAfterCompaction completes the header. A separate estimate adds up how long a participant
 * and its dependencies may still take.
 */
#include "gpu/backends/sharing/channel_layout.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace me::channel {
namespace {

// Field offsets of the fixed header and of the two kinds of entry.
constexpr std::size_t kGenerationAt = 0, kMarkAt = 4, kCapacityAt = 8, kFreeAt = 16, kUsedAt = 24,
                      kTailAt = 32;
// These offsets are the stored format. The id is a single byte, and the gap up to offset 4 keeps
// the state and time on their natural alignment.
constexpr std::size_t kParticipantIdAt = 0, kParticipantStateAt = 4, kParticipantTimeAt = 8;
constexpr std::size_t kBlockIdAt = 0, kBlockOffsetAt = 8, kBlockCapacityAt = 16, kBlockSizeAt = 24,
                      kBlockVersionAt = 32;
// How much longer than its budget a participant that has not started may take.
constexpr std::int64_t kNotStartedMs = 90000;

// Copies the bytes out instead of casting the pointer, so neither alignment nor aliasing rules
// matter. There is no bounds check: the caller must know that the field lies inside the buffer.
template <typename T>
T load(const std::vector<std::byte>& bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The number of bytes written follows from the argument's type, so it has to be the type that load
// is given for the same offset.
template <typename T>
void store(std::vector<std::byte>& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Passing the participant count itself gives the first byte after the entries, which is where
// blockAt starts.
std::size_t participantAt(std::size_t index) {
    return kFixedHeaderSize + kParticipantEntrySize * index;
}

} // namespace

Header::Header(std::vector<std::byte> bytes, std::size_t participants, std::size_t blocks)
    : bytes_(std::move(bytes)) {
    // A header of another size holds no entries that could be trusted, and none are read.
    if (bytes_.size() == headerSize(participants, blocks)) {
        participants_ = participants;
        blocks_ = blocks;
    } else {
        sizeFault_ = true;
        // Pads a short buffer, even an empty one, so that fields() can still load the fixed part.
        // A longer buffer keeps its size.
        bytes_.resize(std::max<std::size_t>(bytes_.size(), kFixedHeaderSize));
    }
}

std::size_t Header::blockAt(std::size_t index) const {
    return participantAt(participants_) + kBlockEntrySize * index;
}

// Participants are entered in ascending id, the map's order, and their blocks follow in that same
// order. Two participants with two blocks and one block give block indices 0 and 1, then 2.
Header Header::laidOut(const std::map<std::uint8_t, ChannelSessionSpec>& specs,
                       std::int64_t nowMs) {
    std::size_t participants = specs.size();
    std::size_t blocks = 0;
    for (const auto& [id, spec] : specs)
        blocks += spec.blockIds.size();
    Header header;
    // All-zero fields already form a valid empty channel: generation 0 asks for no data section,
    // and free, used and tail agree with a capacity of 0.
    header.bytes_.assign(headerSize(participants, blocks), std::byte{0});
    // The counts must be set before the entries are written, because blockAt derives its position
    // from the participant count.
    header.participants_ = participants;
    header.blocks_ = blocks;
    std::size_t p = 0, b = 0;
    for (const auto& [id, spec] : specs) {
        header.setParticipant(p++, {id, kWaiting, nowMs});
        for (const std::int32_t blockId : spec.blockIds)
            header.setBlock(b++, {blockId, 0, 0, 0, 0});
    }
    return header;
}

HeaderFields Header::fields() const {
    return {load<std::int32_t>(bytes_, kGenerationAt), load<std::uint32_t>(bytes_, kMarkAt),
            load<std::uint64_t>(bytes_, kCapacityAt),  load<std::uint64_t>(bytes_, kFreeAt),
            load<std::uint64_t>(bytes_, kUsedAt),      load<std::uint64_t>(bytes_, kTailAt)};
}

// Writes all six fields, so callers load the whole set, change what they need and store it back.
void Header::setFields(const HeaderFields& f) {
    store(bytes_, kGenerationAt, f.generation);
    store(bytes_, kMarkAt, f.mark);
    store(bytes_, kCapacityAt, f.capacity);
    store(bytes_, kFreeAt, f.free);
    store(bytes_, kUsedAt, f.used);
    store(bytes_, kTailAt, f.tail);
}

// The index is not checked and must be below the participant count; the same holds for the block
// accessors and the block count.
ParticipantEntry Header::participant(std::size_t index) const {
    const std::size_t at = participantAt(index);
    return {load<std::uint8_t>(bytes_, at + kParticipantIdAt),
            load<std::int32_t>(bytes_, at + kParticipantStateAt),
            load<std::int64_t>(bytes_, at + kParticipantTimeAt)};
}

void Header::setParticipant(std::size_t index, const ParticipantEntry& entry) {
    const std::size_t at = participantAt(index);
    store(bytes_, at + kParticipantIdAt, entry.id);
    store(bytes_, at + kParticipantStateAt, entry.state);
    store(bytes_, at + kParticipantTimeAt, entry.timeMs);
}

BlockEntry Header::block(std::size_t index) const {
    const std::size_t at = blockAt(index);
    return {load<std::int32_t>(bytes_, at + kBlockIdAt),
            load<std::uint64_t>(bytes_, at + kBlockOffsetAt),
            load<std::uint64_t>(bytes_, at + kBlockCapacityAt),
            load<std::uint64_t>(bytes_, at + kBlockSizeAt),
            load<std::int32_t>(bytes_, at + kBlockVersionAt)};
}

void Header::setBlock(std::size_t index, const BlockEntry& entry) {
    const std::size_t at = blockAt(index);
    store(bytes_, at + kBlockIdAt, entry.blockId);
    store(bytes_, at + kBlockOffsetAt, entry.offset);
    store(bytes_, at + kBlockCapacityAt, entry.capacity);
    store(bytes_, at + kBlockSizeAt, entry.size);
    store(bytes_, at + kBlockVersionAt, entry.version);
}

std::optional<std::size_t> Header::findParticipant(std::uint8_t id) const {
    for (std::size_t i = 0; i < participants_; ++i)
        if (participant(i).id == id)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> Header::findBlock(std::int32_t blockId) const {
    for (std::size_t i = 0; i < blocks_; ++i)
        if (block(i).blockId == blockId)
            return i;
    return std::nullopt;
}

// The order of the tests matters: each one relies on what the earlier ones have ruled out, and the
// first fault found is the one returned. Entries are touched only after the size has been
// accepted.
HeaderFault checkHeader(const Header& header,
                        const std::map<std::uint8_t, ChannelSessionSpec>& specs,
                        std::optional<std::uint64_t> dataSize) {
    if (header.hasSizeFault())
        return HeaderFault::kSize;
    for (const auto& [id, spec] : specs) {
        if (!header.findParticipant(id))
            return HeaderFault::kMissingEntry;
        for (const std::int32_t blockId : spec.blockIds)
            if (!header.findBlock(blockId))
                return HeaderFault::kMissingEntry;
    }
    const HeaderFields f = header.fields();
    if (f.mark != 0)
        return HeaderFault::kInterruptedWrite;
    // Generation 0 passes without a data section. Any later one needs a section of at least the
    // stated capacity, and a larger one is accepted.
    if (f.generation < 0 || (f.generation > 0 && (!dataSize || *dataSize < f.capacity)))
        return HeaderFault::kGeneration;
    // The first comparison keeps the subtraction from wrapping. With capacity 100 and used 60,
    // tail must be 40.
    if (f.used > f.capacity || f.tail != f.capacity - f.used)
        return HeaderFault::kSpace;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans; // offset, capacity
    std::uint64_t sizes = 0;
    for (std::size_t i = 0; i < header.blockCount(); ++i) {
        // The bounds test below compares the capacity with `used - offset` after checking the
        // offset, since adding offset and capacity from the header could wrap.
        const BlockEntry b = header.block(i);
        if (b.version < 0)
            return HeaderFault::kVersion;
        // Each size is at most its capacity and each capacity inside `used`, so the sum of
        // sizes of disjoint blocks cannot overflow; it is bounded by `capacity`.
        if (b.size > b.capacity || b.offset > f.used || b.capacity > f.used - b.offset)
            return HeaderFault::kBlockBounds;
        // A block without capacity occupies no bytes, and its offset may fall inside another block
        // without being an overlap.
        if (b.capacity > 0)
            spans.emplace_back(b.offset, b.capacity);
        sizes += b.size;
    }
    // Once sorted by offset, comparing neighbours is enough. Spans 0 to 10 and 10 to 15 may touch;
    // a second one starting at 9 is an overlap.
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].first + spans[i - 1].second)
            return HeaderFault::kOverlap;
    // Free space is everything not holding live bytes, including holes and slack inside blocks, so
    // it can exceed the tail. With capacity 100 and sizes 30 and 20 it must be 50.
    if (sizes > f.capacity || f.free != f.capacity - sizes)
        return HeaderFault::kSpace;
    return HeaderFault::kOk;
}

// Tries the placements from cheapest to dearest: no move, a move to the tail, compaction in the
// present section, a larger section. The second value is the new section size and is non-zero only
// for growth.
ResizePlan planResize(const Header& header, std::size_t index, std::uint64_t n) {
    const HeaderFields f = header.fields();
    const BlockEntry b = header.block(index);
    if (n <= b.capacity)
        return {n == b.size ? Placement::kSame : Placement::kInPlace, 0};
    if (n <= f.tail)
        return {Placement::kAtEnd, 0};
    // Checked headers keep free + size within capacity, and n is a real write's size.
    if (n <= f.free + b.size)
        return {Placement::kCompactHere, 0};
    // Live bytes after the write, with the old content replaced. Capacity 100, free 40, old size
    // 10 and n 60 give 110, so the new section is 220 bytes unless the minimum is larger. Doubling
    // leaves room for later writes.
    const std::uint64_t live = f.capacity - f.free - b.size + n;
    return {Placement::kGrow, std::max(2 * live, kMinDataSize)};
}

// Changes the header only and moves no data. Other placements leave the values as they were.
void applySimplePlacement(Header& header, std::size_t index, Placement placement, std::uint64_t n) {
    HeaderFields f = header.fields();
    BlockEntry b = header.block(index);
    if (placement == Placement::kInPlace) {
        // The old size is needed here, so it is overwritten afterwards. Adding it before
        // subtracting n avoids wrapping when the block grows.
        f.free = f.free + b.size - n;
        b.size = n;
    } else if (placement == Placement::kAtEnd) {
        // The old span becomes a hole that counts as free but stays within `used`. With capacity
        // 100, used 60 and free 50, moving a block of 10 to 30 bytes gives offset 60, used 90,
        // tail 10 and free 30.
        f.free = f.free + b.size - n;
        b.offset = f.used;
        b.capacity = b.size = n;
        f.used += n;
        f.tail -= n;
    }
    header.setFields(f);
    header.setBlock(index, b);
}

// Packs every block except `skip` from the start of `to` and returns the first offset after them.
// Only block entries are updated, so the header's totals are stale until placeAfterCompaction
// runs. `to` must have room for all the packed bytes.
std::uint64_t compact(Header& header, std::span<const std::byte> from, std::span<std::byte> to,
                      std::optional<std::size_t> skip) {
    // The offsets follow table order. Within one section a block may have to move onto bytes
    // of a block that is still to move, so the live bytes go through a copy first.
    const bool sameSection = from.data() == to.data();
    std::vector<std::byte> scratch;
    if (sameSection) {
        std::uint64_t live = 0;
        for (std::size_t i = 0; i < header.blockCount(); ++i)
            if (i != skip)
                live += header.block(i).size;
        scratch.reserve(static_cast<std::size_t>(live));
        // Gathers in table order, the same order as the loop below, so that `taken` finds each
        // block's bytes again.
        for (std::size_t i = 0; i < header.blockCount(); ++i) {
            const BlockEntry b = header.block(i);
            if (i != skip && b.size > 0) {
                const auto* begin = from.data() + b.offset;
                scratch.insert(scratch.end(), begin, begin + b.size);
            }
        }
    }
    std::uint64_t o = 0, taken = 0;
    for (std::size_t i = 0; i < header.blockCount(); ++i) {
        if (i == skip)
            continue;
        BlockEntry b = header.block(i);
        if (b.size > 0) {
            const std::byte* source = sameSection ? scratch.data() + taken : from.data() + b.offset;
            std::memmove(to.data() + o, source, static_cast<std::size_t>(b.size));
        }
        taken += b.size;
        b.offset = o;
        // Slack is dropped, so a later write that enlarges the block needs a new placement. An
        // empty block ends up sharing its offset with the next one.
        b.capacity = b.size;
        header.setBlock(i, b);
        o += b.size;
    }
    return o;
}

// Puts the skipped block right behind the packed ones; `offset` is the value compact returned. No
// holes remain, so free equals tail. Offset 50, n 60 and capacity 220 give used 110 and 110 free.
// The sum of offset and n must not exceed the capacity, or the tail wraps.
void placeAfterCompaction(Header& header, std::size_t index, std::uint64_t offset, std::uint64_t n,
                          std::uint64_t capacity) {
    HeaderFields f = header.fields();
    BlockEntry b = header.block(index);
    b.offset = offset;
    b.capacity = b.size = n;
    f.capacity = capacity;
    f.used = offset + n;
    f.tail = f.capacity - f.used;
    f.free = f.tail;
    header.setFields(f);
    header.setBlock(index, b);
}

// Walks from the participant through its dependencies and adds what each unfinished one may still
// take, in milliseconds. No value comes back when a participant lacks a spec or an entry, or the
// walk exceeds its bound.
std::optional<std::int64_t> estimateWait(const Header& header,
                                         const std::map<std::uint8_t, ChannelSessionSpec>& specs,
                                         std::uint8_t id, std::int64_t nowMs) {
    std::int64_t total = 0;
    std::vector<std::uint8_t> stack{id};
    // Dependencies form no cycle in the fixed specs; the bound keeps a bad table finite.
    std::size_t visits = 0;
    while (!stack.empty()) {
        if (++visits > 4096)
            return std::nullopt;
        const std::uint8_t current = stack.back();
        stack.pop_back();
        const auto spec = specs.find(current);
        const std::optional<std::size_t> index = header.findParticipant(current);
        if (spec == specs.end() || !index)
            return std::nullopt;
        const ParticipantEntry entry = header.participant(*index);
        // The participant itself is popped first, so when it is done the answer is 0 and its
        // dependencies are not examined.
        if (current == id && entry.state == kDone)
            return 0;
        if (entry.state != kDone) {
            // The largest amount one participant can add, held at zero or above even for a
            // negative budget.
            const std::int64_t limit =
                std::max<std::int64_t>(0, std::int64_t{spec->second.budgetMs} + kNotStartedMs);
            const std::int64_t allowance =
                std::int64_t{spec->second.budgetMs} + (entry.state == kWaiting ? kNotStartedMs : 0);
            // The shared time is outside input: its distance from now is clamped before use.
            const std::int64_t since =
                std::clamp<std::int64_t>(entry.timeMs, nowMs - limit - 1, nowMs + limit + 1) -
                nowMs;
            // With a budget of 5000 and a time 10000 ago, a waiting participant adds 95000 - 10000
            // = 85000, while one that is neither waiting nor done has overrun and adds 0. A time
            // in the future cannot add more than the limit.
            total += std::clamp<std::int64_t>(allowance + since, 0, limit);
        }
        // Dependencies are followed even below a finished participant, which itself added nothing.
        stack.insert(stack.end(), spec->second.dependencies.begin(),
                     spec->second.dependencies.end());
    }
    return total;
}

} // namespace me::channel
