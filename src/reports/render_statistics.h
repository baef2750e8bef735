#pragma once

#include "platform/lock.h"
#include "reports/trace_reporter.h"
#include "runtime/trace/snapshot_registry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <thread>
#include <utility>

namespace me {

class KeyValueDocument;
struct DiagnosticFacts;

// What the plug-in rendered in this process: renders per device kind and entry path, the
// smallest, largest and most frequent frame sizes and render values. Written as the usage
// record of the report-status document.
class RenderStatistics : private ReportListener, private SnapshotListener {
public:
    // A frame size as (first, second) dimension.
    using Size = std::pair<std::int32_t, std::int32_t>;
    // Frame sizes in order of the second dimension, then the first.
    struct SizeOrder {
        bool operator()(const Size& a, const Size& b) const {
            return a.second != b.second ? a.second < b.second : a.first < b.first;
        }
    };
    using SizeCounts = std::map<Size, std::int32_t, SizeOrder>;
    using ValueCounts = std::map<float, std::int32_t>;

    // Connects to the trace reporter's and the snapshot registry's listeners.
    RenderStatistics();
    ~RenderStatistics() override = default;

    // One render: its output size, render value, entry path and device kind (0, 1 or 2).
    void record(Size size, float value, bool throughCommandEntry, std::int32_t deviceKind);

    // Writes the usage record when a summary is active or anything was recorded; else false.
    bool write(const ReportSummary& reporterSummary, const ReportSummary& stallSummary,
               KeyValueDocument& document);
    bool isDirty() const { return dirty_.load(std::memory_order_acquire); }
    // Something the record shows changed elsewhere (a stall began or ended).
    void markChanged() { dirty_.store(true, std::memory_order_release); }

    struct Counts {
        Size smallestSize{0, 0}, largestSize{0, 0};
        float smallestValue = 0, largestValue = 0;
        SizeCounts sizes;
        ValueCounts values;
        std::array<std::pair<std::int32_t, std::int32_t>, 3> entries{}; // (command, other)
    };
    Counts counts() const;

private:
    void onErrorReport(CallContext* context, const ReportRecord& report,
                       std::int32_t reason) override;
    void onRenderStatus(CallContext*, const StatusRecord&) override {}
    void onSnapshot(const TraceEvent& event, bool isNew) override;

    static void writeRecord(const Counts& counts, const DiagnosticFacts& facts,
                            const std::string& snapshots, bool noNewReport,
                            const ReportSummary& reporterSummary, const ReportSummary& stallSummary,
                            KeyValueDocument& document);

    // Atomic, so the listeners need no lock: the snapshot registry calls them with its own
    // lock held, and write reads the snapshots before it takes this one.
    std::atomic<bool> dirty_{false};
    // Snapshots replayed on connection were there before any render: not a change.
    std::atomic<std::thread::id> connecting_{};
    mutable Mutex lock_;
    Counts counts_;
};

// The first key whose count is higher than every count before it (so ties go to the smaller
// key); (0, 0) or 0 for an empty map.
RenderStatistics::Size mostFrequentSize(const RenderStatistics::SizeCounts& counts);
float mostFrequentValue(const RenderStatistics::ValueCounts& counts);

} // namespace me
