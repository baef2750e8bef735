/*
 * Exchanges versioned blocks between modules through a header section and a data section in named
 * shared memory. Specs are registered first; open() then fixes the sizes, and the owner lays out
 * the header and signals the event that handshake() waits for. After that, each operation on the
 * shared sections begins a Transaction, which takes the named lock, copies and checks the header
 * and maps the data section it names. Writers edit the private copy and publish it with
 * storeHeader as their last shared step. A failure sets the state to kFailed, after which no
 * Transaction begins.
 */
#include "gpu/backends/sharing/shared_memory_channel.h"

#include "runtime/errors/error_codes.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace me {
namespace {

constexpr SourceLine kLockTimeoutLine{234};
constexpr SourceLine kHandshakeLine{311};

// The mark word of the header: not 0 while a write changes bytes in place.
constexpr std::size_t kMarkOffset = 4;

// atomic_ref needs an aligned word, which offset 4 gives as long as the view itself starts
// aligned.
std::atomic_ref<std::uint32_t> markWord(SharedSection& section) {
    return std::atomic_ref<std::uint32_t>(
        *reinterpret_cast<std::uint32_t*>(section.view() + kMarkOffset));
}

} // namespace

// The channel lock and a checked copy of the header, for one operation.
class SharedMemoryChannel::Transaction {
public:
    explicit Transaction(SharedMemoryChannel& channel) : channel_(channel) {}

    // On success the lock stays in held_ for the life of the Transaction, so the caller's whole
    // operation runs under it. A false return needs no clean-up by the caller.
    bool begin() {
        if (!channel_.isReady())
            return false;
        TraceScope scope("ShLo");
        // The handshake comes before the lock because the owner needs the same lock in open() to
        // lay out the header; waiting for the event with the lock held would block the very module
        // that signals it.
        if (!channel_.handshake())
            return false;
        held_ = channel_.lock_.tryLock(channel_.options_.lockTimeoutMs);
        if (!held_.ownsLock()) {
            currentErrorContext().report(code::kChannelLock, kNoDetail, module::kRuntime,
                                         kLockTimeoutLine, scope);
            channel_.fail();
            return false;
        }
        // A failure of another thread may have come while this one waited.
        if (!channel_.isReady())
            return false;
        const SharedSection& shared = channel_.header_.section();
        // Checks and later use both work on this copy, so a value cannot change between the two.
        std::vector<std::byte> bytes(shared.view(), shared.view() + shared.size());
        header_ =
            channel::Header(std::move(bytes), channel_.participantCount_, channel_.blockCount_);
        // The data section is mapped before checkHeader runs, because that check also takes the
        // size of the section.
        if (header_.hasSizeFault() || !channel_.mapData(header_)) {
            channel_.fail();
            return false;
        }
        // Before the first write there is no data section, and the check is given no size rather
        // than a size of 0.
        const std::optional<std::uint64_t> dataSize =
            channel_.data_.isMapped() ? std::optional(channel_.data_.section().size())
                                      : std::nullopt;
        if (channel::checkHeader(header_, channel_.specs_, dataSize) != channel::HeaderFault::kOk) {
            channel_.fail();
            return false;
        }
        return true;
    }

    channel::Header& header() { return header_; }

private:
    SharedMemoryChannel& channel_;
    ScopedLock held_;
    channel::Header header_;
};

SharedMemoryChannel::SharedMemoryChannel(ChannelOptions options)
    : options_(std::move(options)), headerName_(options_.objectName('X', 'H', kPerModule)),
      dataName_(options_.objectName('X', 'M', kPerModule)),
      lockName_(options_.objectName('X', 'A', kPerModule)),
      readyName_(options_.objectName('X', 'R', kPerModule)) {
    readyEvent_.create(readyName_, true);
}

SharedMemoryChannel& SharedMemoryChannel::instance() {
    // Destroyed when the plug-in is unloaded: it holds names and maps on the heap.
    static SharedMemoryChannel channel(defaultChannelOptions());
    return channel;
}

void SharedMemoryChannel::registerSpec(const ChannelSessionSpec& spec) {
    const std::lock_guard guard(registrationMutex_);
    // The specs are fixed at build time and the header is sized at the open: a later
    // registration (a session made after the open) brings nothing new.
    if (sealed_)
        return;
    specs_[spec.id] = spec;
    for (const std::int32_t blockId : spec.blockIds)
        seen_.try_emplace(blockId, 0);
    // Counted from what is registered, so a spec registered twice sizes the header once.
    participantCount_ = specs_.size();
    // Specs with 1 and 3 blocks give 2 participants and 4 blocks, and registering the first one
    // again still gives 2 and 4.
    blockCount_ = 0;
    for (const auto& [id, registered] : specs_)
        blockCount_ += registered.blockIds.size();
}

// One attempt per channel: later callers get the current state, and a failed open is not tried
// again.
bool SharedMemoryChannel::open() {
    const std::lock_guard guard(openMutex_);
    if (state_.load() != kNotOpened)
        return isReady();
    const std::int32_t status = options_.ownerStatus();
    // Status 2 makes this module the owner and status 1 fails the open below; with another value
    // the module joins as a peer and relies on the owner's layout.
    const bool owner = status == 2;
    {
        const std::lock_guard registration(registrationMutex_);
        // Sealed under the same lock that registerSpec takes, so no spec can come in between the
        // count and the creation of the header. From here on specs_ stays fixed, which is why
        // later code reads it without registrationMutex_.
        sealed_ = true;
        if (status == 1 || !lock_.create(lockName_) ||
            !header_.create(headerName_, 0, channel::headerSize(participantCount_, blockCount_))) {
            fail();
            return false;
        }
    }
    if (owner) {
        const ScopedLock held = lock_.tryLock(options_.lockTimeoutMs);
        const channel::Header laidOut = channel::Header::laidOut(specs_, options_.wallClockMs());
        // The sizes must match exactly, because storeHeader copies the whole layout into the
        // section without a bounds check.
        if (!held.ownsLock() || header_.section().size() != laidOut.bytes().size()) {
            fail();
            return false;
        }
        storeHeader(laidOut);
        // Signalled after the store, so a peer let through by the event finds a header that is
        // laid out.
        readyEvent_.signal();
    }
    // Until this point a Transaction on another thread is turned away by isReady() without failing
    // the channel.
    state_.exchange(kReady);
    return true;
}

// Waits once per channel object and keeps the answer; threads that arrive during the wait block on
// handshakeMutex_ and then share it.
bool SharedMemoryChannel::handshake() {
    const std::lock_guard guard(handshakeMutex_);
    if (handshakeDone_)
        return handshakeOk_;
    TraceScope scope("ShHS");
    handshakeOk_ = readyEvent_.wait(options_.handshakeTimeoutMs);
    if (!handshakeOk_) {
        currentErrorContext().report(code::kHandshake, kNoDetail, module::kRuntime, kHandshakeLine,
                                     scope);
        fail();
    }
    handshakeDone_ = true;
    return handshakeOk_;
}

// Brings data_ in line with the generation in the header: 0 means no data section yet, a negative
// value is refused, and a positive one names the section to map. With 3 mapped and 4 in the
// header, section 4 is opened and replaces 3.
bool SharedMemoryChannel::mapData(const channel::Header& header) {
    const std::int32_t generation = header.fields().generation;
    if (generation <= 0) {
        data_.unmap();
        mappedGeneration_ = 0;
        return generation == 0;
    }
    if (generation == mappedGeneration_)
        return true;
    ChannelSection section;
    if (!section.openExisting(dataName_, generation))
        return false;
    // Swapped after the open has succeeded, so a failed open leaves data_ and mappedGeneration_
    // matching each other.
    data_.swap(section);
    mappedGeneration_ = generation;
    return true;
}

void SharedMemoryChannel::setMark() {
    markWord(header_.section()).store(1, std::memory_order_release);
}

// The caller holds the channel lock.
void SharedMemoryChannel::storeHeader(const channel::Header& header) {
    // Marked while the bytes go in, so a writer that dies half-way leaves a header that every
    // later taker refuses rather than one that reads as valid.
    SharedSection& shared = header_.section();
    setMark();
    const std::vector<std::byte>& bytes = header.bytes();
    // The copy goes around the mark, bytes 0 to 3 and then 8 to the end, since copying over bytes
    // 4 to 7 would change the mark before the rest is in place.
    std::memcpy(shared.view(), bytes.data(), kMarkOffset);
    std::memcpy(shared.view() + kMarkOffset + 4, bytes.data() + kMarkOffset + 4,
                bytes.size() - kMarkOffset - 4);
    // Release order keeps the copied bytes ahead of the cleared mark.
    markWord(shared).store(0, std::memory_order_release);
}

void SharedMemoryChannel::step(ChannelWriteStep at) const {
    if (options_.writeStep)
        options_.writeStep(at);
}

// A false return means the read could not be done; true with `changed` false means there is no
// newer version, and `bytes` is left as it was.
bool SharedMemoryChannel::readBlock(std::int32_t blockId, BlockVersions& seen,
                                    std::vector<unsigned char>& bytes, bool& changed) {
    changed = false;
    Transaction txn(*this);
    if (!txn.begin())
        return false;
    const channel::Header& header = txn.header();
    const std::optional<std::size_t> index = header.findBlock(blockId);
    if (!index) {
        fail();
        return false;
    }
    const channel::BlockEntry entry = header.block(*index);
    const std::int32_t generation = header.fields().generation;
    // Nothing to read before any block was written; a block not yet written is no news.
    if (generation == 0) {
        fail();
        return false;
    }
    if (entry.version == 0)
        return true;
    // The lookup adds an entry of 0 for a block this reader has not met, which hasSeen still
    // counts as unseen.
    std::int32_t& seenVersion = seen[blockId];
    // With 3 seen, version 3 is no news, while version 5 is copied and recorded as 5; a reader
    // gets the latest content, not each version in between.
    if (seenVersion != 0 && seenVersion >= entry.version)
        return true;
    const std::span<std::byte> payload = data_.section().bytes(entry.offset, entry.size);
    if (payload.size() != entry.size) {
        fail();
        return false;
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(payload.data());
    bytes.assign(begin, begin + payload.size());
    // Recorded after the copy, so if the allocation throws, the next read tries the same version
    // again.
    seenVersion = entry.version;
    changed = true;
    return true;
}

bool SharedMemoryChannel::readBlock(BlobReader& reader, BlockVersions& seen, bool& changed) {
    std::vector<unsigned char> bytes;
    if (!readBlock(reader.blockId(), seen, bytes, changed))
        return false;
    // The inner call has ended its Transaction, so the reader loads from a private copy with the
    // channel lock released.
    if (changed)
        reader.load(bytes);
    return true;
}

// The plan decides where the bytes go; each case updates the private header, and the common tail
// raises the version and publishes. Cases that change bytes within the space in use set the mark
// first, while kAtEnd and kGrow put the new bytes where the stored header does not point yet.
bool SharedMemoryChannel::writeBlock(std::int32_t blockId, std::span<const unsigned char> bytes,
                                     BlockVersions* seen) {
    Transaction txn(*this);
    if (!txn.begin())
        return false;
    channel::Header& header = txn.header();
    const std::optional<std::size_t> index = header.findBlock(blockId);
    if (!index || bytes.size() > SharedSection::kMaxSize) {
        fail();
        return false;
    }
    const std::uint64_t n = bytes.size();
    const channel::ResizePlan plan = channel::planResize(header, *index, n);
    SharedSection& data = data_.section();
    const auto copyTo = [&](SharedSection& section, std::uint64_t offset, std::size_t from,
                            std::size_t to) {
        // An empty block copies nothing, so memcpy is not called with a pointer that may be null.
        if (to > from)
            std::memcpy(section.view() + offset + from, bytes.data() + from, to - from);
    };
    switch (plan.placement) {
    case channel::Placement::kSame:
    case channel::Placement::kInPlace: {
        const std::uint64_t offset = header.block(*index).offset;
        setMark();
        // Copied in two halves with the hook in between: 7 bytes go as 0 to 2 and then 3 to 6.
        copyTo(data, offset, 0, bytes.size() / 2);
        step(ChannelWriteStep::kInPlaceHalfWritten);
        copyTo(data, offset, bytes.size() / 2, bytes.size());
        channel::applySimplePlacement(header, *index, plan.placement, n);
        break;
    }
    case channel::Placement::kAtEnd:
        // Placed before the copy, because the offset to write at comes from the new placement.
        channel::applySimplePlacement(header, *index, plan.placement, n);
        copyTo(data, header.block(*index).offset, 0, bytes.size());
        step(ChannelWriteStep::kCopiedBeforeHeader);
        break;
    case channel::Placement::kCompactHere: {
        setMark();
        const std::span<std::byte> all = data.bytes(0, data.size());
        // Source and target are the same span, so blocks move within the live section; the new
        // bytes go to the end offset this returns.
        const std::uint64_t end = channel::compact(header, all, all, *index);
        channel::placeAfterCompaction(header, *index, end, n, header.fields().capacity);
        copyTo(data, end, 0, bytes.size() / 2);
        step(ChannelWriteStep::kInPlaceHalfWritten);
        copyTo(data, end, bytes.size() / 2, bytes.size());
        break;
    }
    case channel::Placement::kGrow:
        if (!growAndWrite(txn, *index, bytes, plan.newDataSize))
            return false;
        break;
    }
    // Fetched after the switch, since the placement may have changed the entry.
    channel::BlockEntry entry = header.block(*index);
    // Wrapping to a negative version would make the block look older than what readers have seen,
    // and they would skip it.
    if (entry.version == std::numeric_limits<std::int32_t>::max()) {
        fail();
        return false;
    }
    ++entry.version;
    header.setBlock(*index, entry);
    storeHeader(header);
    if (seen)
        (*seen)[blockId] = entry.version;
    return true;
}

bool SharedMemoryChannel::growAndWrite(Transaction& txn, std::size_t index,
                                       std::span<const unsigned char> bytes,
                                       std::uint64_t newSize) {
    channel::Header& header = txn.header();
    const std::int32_t current = header.fields().generation;
    if (current == std::numeric_limits<std::int32_t>::max()) {
        fail();
        return false;
    }
    const std::int32_t generation = current + 1;
    // The old section stays as it is until the header names the new one, so a writer that
    // dies before that leaves the old version whole.
    ChannelSection grown;
    if (newSize > SharedSection::kMaxSize || !grown.createNew(dataName_, generation, newSize)) {
        fail();
        return false;
    }
    SharedSection& to = grown.section();
    std::uint64_t end = 0;
    // On the first write nothing is mapped: generation goes from 0 to 1, `end` stays 0 and the
    // block starts the new section.
    if (data_.isMapped()) {
        const SharedSection& from = data_.section();
        end = channel::compact(header, from.bytes(0, from.size()), to.bytes(0, to.size()), index);
    }
    channel::placeAfterCompaction(header, index, end, bytes.size(), newSize);
    // Fetched after the placement, so setFields does not put back older values.
    channel::HeaderFields fields = header.fields();
    fields.generation = generation;
    header.setFields(fields);
    std::memcpy(to.view() + end, bytes.data(), bytes.size());
    step(ChannelWriteStep::kCopiedBeforeHeader);
    // This module switches at once, still under the lock; peers follow in mapData when they next
    // read a header with the new generation.
    data_.swap(grown);
    mappedGeneration_ = generation;
    return true;
}

// Ids are not removed, so a claim lasts as long as this channel object. The set is not in shared
// memory and says nothing about other modules.
bool SharedMemoryChannel::claimWork(std::uint8_t id) {
    const std::lock_guard guard(registrationMutex_);
    return claimedWork_.insert(id).second;
}

// The Transaction is needed for its lock, which guards `seen`; the answer itself does not come
// from the shared header.
bool SharedMemoryChannel::hasSeen(std::int32_t blockId, const BlockVersions& seen) {
    Transaction txn(*this);
    if (!txn.begin())
        return false;
    const auto found = seen.find(blockId);
    return found != seen.end() && found->second != 0;
}

void SharedMemoryChannel::setParticipantState(std::uint8_t id, std::int32_t state) {
    Transaction txn(*this);
    if (!txn.begin())
        return;
    channel::Header& header = txn.header();
    const std::optional<std::size_t> index = header.findParticipant(id);
    if (!index) {
        fail();
        return;
    }
    // Each state change stamps the row with the wall clock that estimateWait also uses.
    header.setParticipant(*index, {id, state, options_.wallClockMs()});
    storeHeader(header);
}

bool SharedMemoryChannel::estimateWait(std::uint8_t id, std::int32_t& ms) {
    Transaction txn(*this);
    if (!txn.begin())
        return false;
    const std::optional<std::int64_t> wait =
        channel::estimateWait(txn.header(), specs_, id, options_.wallClockMs());
    if (!wait) {
        fail();
        return false;
    }
    // Capped before narrowing: a wait of 3000000000 would otherwise turn into -1294967296.
    ms = static_cast<std::int32_t>(
        std::min<std::int64_t>(*wait, std::numeric_limits<std::int32_t>::max()));
    return true;
}

} // namespace me
