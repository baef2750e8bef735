/*
 * Tallies renders by entry path, device kind, size and value, and turns the totals into the usage
 * record of a status document. Each call of record updates the counts under lock_ and sets an
 * atomic dirty flag, which the listener callbacks set too for error reports and snapshots. The
 * flag and the two summaries decide whether write does anything; it then gathers snapshots, facts
 * and reporter state, copies the counts last and passes it all to writeRecord. Nothing here resets
 * the flag, so once it is set every later write yields a record.
 */
#include "reports/render_statistics.h"

#include "files/key_value_document.h"
#include "messages/reports.h"
#include "registration/build_info.h"
#include "registration/release_versions.h"
#include "reports/diagnostic_info.h"
#include "reports/usage_record.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/time_text.h"

#include <cmath>

namespace me {
namespace {

constexpr const char* kSnapshotSeparator = " / ";

// The strict comparison settles ties: with counts 2, 3, 3 in key order, the second key wins at 3
// and the third cannot replace it. The value-initialised best is what an empty map returns.
template <typename Map>
typename Map::key_type mostFrequent(const Map& counts) {
    typename Map::key_type best{};
    std::int32_t bestCount = 0;
    for (const auto& [key, count] : counts) {
        if (count > bestCount) {
            best = key;
            bestCount = count;
        }
    }
    return best;
}

} // namespace

RenderStatistics::Size mostFrequentSize(const RenderStatistics::SizeCounts& counts) {
    return mostFrequent(counts);
}

float mostFrequentValue(const RenderStatistics::ValueCounts& counts) {
    return mostFrequent(counts);
}

RenderStatistics::RenderStatistics() {
    traceReporter().connect(static_cast<ReportListener&>(*this), 0);
    // Has to be set before the connection is made, because the registry replays its snapshots into
    // onSnapshot on this thread during the call.
    connecting_.store(std::this_thread::get_id());
    SnapshotRegistry::instance().connect(static_cast<SnapshotListener&>(*this), 0);
    // A default id belongs to no running thread, so from here on the comparison in onSnapshot lets
    // each snapshot count as a change.
    connecting_.store(std::thread::id());
}

void RenderStatistics::record(Size size, float value, bool throughCommandEntry,
                              std::int32_t deviceKind) {
    dirty_.store(true, std::memory_order_release);
    const ScopedLock guard = lock_.lock();
    // A device kind outside 0 to 2 is left out of the entry counts alone; the size and value of
    // that render are still counted below.
    if (deviceKind >= 0 && deviceKind < std::int32_t(counts_.entries.size())) {
        auto& [command, other] = counts_.entries[std::size_t(deviceKind)];
        ++(throughCommandEntry ? command : other);
    }

    const SizeOrder before;
    // A second dimension of 0 marks that no size is stored yet; no positive size would sort below
    // the initial (0, 0). The second dimension decides first: after 1920 x 1080, a render of 1080
    // x 1920 leaves the smallest size alone and becomes the largest, since 1920 exceeds 1080.
    if (counts_.smallestSize.second == 0 || before(size, counts_.smallestSize))
        counts_.smallestSize = size;
    if (before(counts_.largestSize, size))
        counts_.largestSize = size;
    ++counts_.sizes[size];

    // A value that is not a finite number would make no sense as a key and no valid document.
    if (!std::isfinite(value))
        return;
    // By now the render is in the entry and size counts, so a value that is not finite is missing
    // from the value figures alone. Zero stands for nothing stored yet: a first value of 0.5 is
    // not below 0 and is taken through the second test.
    if (value < counts_.smallestValue || counts_.smallestValue == 0)
        counts_.smallestValue = value;
    if (value > counts_.largestValue)
        counts_.largestValue = value;
    ++counts_.values[value];
}

RenderStatistics::Counts RenderStatistics::counts() const {
    const ScopedLock guard = lock_.lock();
    return counts_;
}

bool RenderStatistics::write(const ReportSummary& reporterSummary,
                             const ReportSummary& stallSummary, KeyValueDocument& document) {
    if (!reporterSummary.isActive() && !stallSummary.isActive() && !isDirty())
        return false;
    // Every other lock before this one: the snapshot registry calls its listeners with its
    // lock held, so taking it inside ours would invert the order.
    const std::string snapshots = SnapshotRegistry::instance().dump(kSnapshotSeparator, true);
    const DiagnosticFacts facts = diagnosticInfo().snapshot();
    const bool noNewReport = traceReporter().hasNoNewReport();
    // The counts are copied under lock_ and the lock is released again before the document is
    // filled, so renders are not held up by the formatting.
    writeRecord(counts(), facts, snapshots, noNewReport, reporterSummary, stallSummary, document);
    return true;
}

void RenderStatistics::writeRecord(const Counts& counts, const DiagnosticFacts& facts,
                                   const std::string& snapshots, bool noNewReport,
                                   const ReportSummary& reporterSummary,
                                   const ReportSummary& stallSummary, KeyValueDocument& document) {
    const auto setText = [&](usage::Field field, const std::string& value) {
        // A field for which usageRecordKey gives no key is left out of the document; the three
        // helpers below do the same.
        if (const auto key = usageRecordKey(field))
            document.setString(*key, value);
    };
    const auto setFrameworkText = [&](usage::Field field, const juce::String& value) {
        if (const auto key = usageRecordKey(field))
            document.setString(*key, value);
    };
    const auto setInt = [&](usage::Field field, std::int32_t value) {
        if (const auto key = usageRecordKey(field))
            document.setInt(*key, value);
    };
    const auto setFloat = [&](usage::Field field, float value) {
        if (const auto key = usageRecordKey(field))
            document.setFloat(*key, value);
    };

    const bool reported = reporterSummary.isActive();
    setText(usage::kEffectLink, facts.effectLinkText);
    setText(usage::kPluginVersion, kCurrentVersion.toText(true));
    setText(usage::kInstanceCreated, formatDuration(facts.instanceId, false));
    setText(usage::kBuild, std::string(kBuildText));
    setText(usage::kSystemName, facts.systemName);
    setText(usage::kSystemVersion, facts.systemVersion);
    setText(usage::kDevices, facts.devices.describe(reported ? 1 : 0, noNewReport));
    setText(usage::kHostVersion, facts.hostVersion);
    setText(usage::kPluginVersionText, facts.pluginVersionText);
    setText(usage::kHostApplication, facts.hostApplication);

    const Size common = mostFrequentSize(counts.sizes);
    setInt(usage::kSmallestWidth, counts.smallestSize.first);
    setInt(usage::kSmallestHeight, counts.smallestSize.second);
    setInt(usage::kLargestWidth, counts.largestSize.first);
    setInt(usage::kLargestHeight, counts.largestSize.second);
    setInt(usage::kCommonWidth, common.first);
    setInt(usage::kCommonHeight, common.second);
    setFloat(usage::kSmallestValue, counts.smallestValue);
    setFloat(usage::kLargestValue, counts.largestValue);
    setFloat(usage::kCommonValue, mostFrequentValue(counts.values));
    // The index is the device kind passed to record, and the first of each pair counts renders
    // through the command entry. Kind 0 is counted as well but has no field in this record.
    setInt(usage::kOpenClCommandRenders, counts.entries[1].first);
    setInt(usage::kOpenClOtherRenders, counts.entries[1].second);
    setInt(usage::kCudaCommandRenders, counts.entries[2].first);
    setInt(usage::kCudaOtherRenders, counts.entries[2].second);
    setInt(usage::kSpare26, 0);
    setInt(usage::kSpare27, 0);
    setText(usage::kSnapshots, snapshots);

    const ErrorRecord& error = reporterSummary.error;
    // The error fields follow the reporter's summary alone; an active stall shows in the stall
    // trace below. With no active report they are written as 0 rather than left out, and a detail
    // of kNoDetail becomes 0 too.
    setInt(usage::kErrorCode, reported ? std::int32_t(error.code) : 0);
    setInt(usage::kErrorDetail,
           reported && error.detail != kNoDetail ? std::int32_t(error.detail) : 0);
    setInt(usage::kErrorModule, reported ? std::int32_t(error.module) : 0);
    const juce::String none = juce::String::fromUTF8(LocalizedText(msg::kUsageNone).text().c_str());
    setFrameworkText(usage::kErrorTrace, reported ? reporterSummary.compactTrace : none);
    setFrameworkText(usage::kStallTrace,
                     stallSummary.isActive() ? stallSummary.compactTrace : none);
}

// Keeps nothing of the report itself, since write receives the summaries from its caller; a
// repeated announcement brings nothing new to write.
void RenderStatistics::onErrorReport(CallContext*, const ReportRecord&, std::int32_t reason) {
    if (reason != ReportListener::kAnnouncedAgain)
        dirty_.store(true, std::memory_order_release);
}

void RenderStatistics::onSnapshot(const TraceEvent&, bool) {
    // Comparing thread ids, rather than testing a plain flag, lets a snapshot that another thread
    // adds during the connection still count as a change.
    if (connecting_.load() != std::this_thread::get_id())
        dirty_.store(true, std::memory_order_release);
}

} // namespace me
