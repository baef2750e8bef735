#pragma once

#include "platform/lock.h"
#include "runtime/threads/signal.h"
#include "runtime/trace/trace_event.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace me {

// Observer of the snapshot registry: called after every accepted update (isNew for the first
// of a tag), before the updater has added the new fields, and once for every existing
// snapshot when it connects. Called with the registry's lock held: it must not update.
class SnapshotListener : public SignalConnection {
public:
    virtual void onSnapshot(const TraceEvent& event, bool isNew) = 0;
};

// The latest state of named things (the plug-in state, shared resources, render settings) as
// one snapshot event (flag 1, kind 5) per tag, for problem reports.
class SnapshotRegistry {
public:
    static constexpr std::int32_t kFirstOnly = std::numeric_limits<std::int32_t>::min();

    static SnapshotRegistry& instance();

    // The event to which the caller adds the state's fields. A sequence not above the stored
    // one gives the calling thread's discard event, whose fields go nowhere. A tag's fields
    // are added by one thread at a time.
    TraceEvent& update(std::uint32_t tag, std::int32_t sequence = kFirstOnly);
    // The report text of every snapshot in ascending tag order, separated by `separator`.
    std::string dump(std::string_view separator, bool compact) const;

    // Frees every snapshot, unless a traced call is in flight: its thread may still be adding
    // fields to one. Run when the library is unloaded.
    void clearWhenIdle();

    void connect(SnapshotListener& listener, std::int32_t priority = 0);
    std::vector<SnapshotListener*> listeners() const;

    SnapshotRegistry() = default;
    SnapshotRegistry(const SnapshotRegistry&) = delete;
    SnapshotRegistry& operator=(const SnapshotRegistry&) = delete;

private:
    class ListenerSignal final : public Signal {
    public:
        explicit ListenerSignal(SnapshotRegistry& owner) : owner_(owner) {}

    private:
        void onConnect(SignalConnection& connection) override;
        SnapshotRegistry& owner_;
    };

    struct Snapshot {
        std::int32_t sequence;
        std::unique_ptr<TraceFieldStore> fields;
        std::unique_ptr<TraceEvent> event;
    };

    void replayTo(SnapshotListener& listener);
    void notify(const TraceEvent& event, bool isNew);

    ListenerSignal signal_{*this};
    std::map<std::uint32_t, Snapshot> snapshots_;
    mutable Mutex lock_;
};

} // namespace me
