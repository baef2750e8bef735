/*
 * Keeps one event per tag, holding the newest state reported for it. An update either replaces the
 * fields of the tag's event or, when stale, hands out an event whose fields are dropped; accepted
 * updates are passed to the listeners. Updates, dumps and replays to new listeners share one lock.
 * A static object frees the snapshots when the library is unloaded.
 */
#include "runtime/trace/snapshot_registry.h"

#include "platform/never_destroyed.h"
#include "runtime/trace/log.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_log.h"

namespace me {

namespace {

// The registry is never destroyed, but its snapshots are on the heap and would stay behind once
// per load of the library. Made before the library's other static objects (only the trace
// lists' key comes earlier), so it runs after their destructors, which may still update.
struct SnapshotsAtUnload {
    SnapshotsAtUnload() = default;
    SnapshotsAtUnload(const SnapshotsAtUnload&) = delete;
    SnapshotsAtUnload& operator=(const SnapshotsAtUnload&) = delete;
    ~SnapshotsAtUnload() { SnapshotRegistry::instance().clearWhenIdle(); }
};

[[gnu::init_priority(102)]] SnapshotsAtUnload gSnapshotsAtUnload;

} // namespace

SnapshotRegistry& SnapshotRegistry::instance() {
    static NeverDestroyed<SnapshotRegistry> registry; // used up to the last trace operation
    return *registry;
}

TraceEvent& SnapshotRegistry::update(std::uint32_t tag, std::int32_t sequence) {
    if (isLogEnabled(0))
        logSnapshotUpdate(tag);
    ScopedLock held = lock_.lock();
    auto found = snapshots_.find(tag);
    bool isNew = false;
    if (found != snapshots_.end()) {
        Snapshot& snapshot = found->second;
        // With 5 stored, an update with 5 is stale and one with 6 is accepted. The default
        // kFirstOnly is the smallest value, so it is accepted only for a tag that has no snapshot
        // yet.
        if (snapshot.sequence >= sequence)
            return threadDiscardEvent();
        snapshot.sequence = sequence;
        // The event gets the new store before the assignment below frees the old one. The event
        // object itself stays, so references to it remain valid.
        auto fresh = std::make_unique<TraceFieldStore>();
        snapshot.event->replaceFields(fresh.get());
        snapshot.fields = std::move(fresh);
    } else {
        auto fields = std::make_unique<TraceFieldStore>();
        auto event = std::make_unique<TraceEvent>(1, tag, TraceEventKind::kSnapshot, fields.get());
        found =
            snapshots_.emplace(tag, Snapshot{sequence, std::move(fields), std::move(event)}).first;
        isNew = true;
    }
    TraceEvent& event = *found->second.event;
    notify(event, isNew);
    return event;
}

void SnapshotRegistry::clearWhenIdle() {
    {
        // The lock is filled by the call below and protects the returned set; the block releases
        // it before lock_ is taken.
        ScopedLock calls;
        if (!ThreadTraceRegistry::instance().snapshot(calls).empty())
            return;
    }
    // Declared before the lock, so it is destroyed after it: the snapshots are freed with lock_
    // already released.
    std::map<std::uint32_t, Snapshot> freed;
    ScopedLock held = lock_.lock();
    freed.swap(snapshots_);
}

void SnapshotRegistry::notify(const TraceEvent& event, bool isNew) {
    signal_.notify<SnapshotListener>(
        [&](SnapshotListener& listener) { listener.onSnapshot(event, isNew); });
}

std::string SnapshotRegistry::dump(std::string_view separator, bool compact) const {
    ScopedLock held = lock_.lock();
    std::string text;
    // A flag, not a test for empty text, so a snapshot that writes nothing still gets its
    // separator.
    bool first = true;
    for (const auto& [tag, snapshot] : snapshots_) {
        if (!first)
            text.append(separator);
        first = false;
        snapshot.event->writeText(text, compact);
    }
    return text;
}

void SnapshotRegistry::connect(SnapshotListener& listener, std::int32_t priority) {
    signal_.connect(listener, priority);
}

std::vector<SnapshotListener*> SnapshotRegistry::listeners() const {
    std::vector<SnapshotListener*> out;
    for (SignalConnection* connection : signal_.connections())
        out.push_back(static_cast<SnapshotListener*>(connection));
    return out;
}

void SnapshotRegistry::ListenerSignal::onConnect(SignalConnection& connection) {
    owner_.replayTo(static_cast<SnapshotListener&>(connection));
}

// Passes isNew as true throughout, because every snapshot is new to this listener.
void SnapshotRegistry::replayTo(SnapshotListener& listener) {
    ScopedLock held = lock_.lock();
    for (const auto& [tag, snapshot] : snapshots_)
        listener.onSnapshot(*snapshot.event, true);
}

} // namespace me
