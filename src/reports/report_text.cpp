/*
 * Turns trace buffers into text and assembles the problem report from it. dumpTrace walks the
 * buffers of a snapshot and builds a full and a compact dump side by side, picking up the render
 * parameters from the asking thread's buffer on the way. The caller passes the full dump and the
 * parameters on to fillReportRecord, which puts the header in front, adds the trailer and status
 * documents, and marks the record as pending.
 */
#include "reports/report_text.h"

#include "files/key_value_document.h"
#include "messages/reports.h"
#include "registration/build_info.h"
#include "reports/diagnostic_info.h"
#include "reports/usage_record.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/time_text.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_clock.h"

#include <unordered_set>

namespace me {
namespace {

constexpr std::uint16_t kRenderParametersKey = traceKey("RP");

void appendFullLine(std::string& out, const TraceEntry& entry, std::string_view marker) {
    out += formatDuration(std::uint64_t(entry.event().time()), false);
    out += kTraceDumpSeparator;
    out += marker;
    out += kTraceDumpSeparator;
    // Two spaces per level, so depth 3 indents by 6. A negative depth is raised to 0 first, as its
    // conversion to an unsigned size would ask for a huge string.
    out.append(2 * std::size_t(std::max(entry.depth(), 0)), ' ');
    entry.event().writeText(out, false);
    out += dump::kFullLineEnd;
}

void appendCompactLine(std::string& out, const TraceEvent& event) {
    event.writeText(out, true);
    out += dump::kCompactLineEnd;
}

const TraceField* findRenderParameters(const TraceEvent& event) {
    // Runs from the newest field to older ones, so the first match is the latest value when the
    // key occurs more than once.
    for (const TraceField* field = event.newestField(); field; field = field->older())
        if (field->key() == kRenderParametersKey)
            return field;
    return nullptr;
}

// The caller passes the current time in, so both headers of a buffer, and those of all buffers in
// one dump, give ages measured at the same moment.
std::string bufferHeader(StoredMessage header, const ThreadTraceBuffer& buffer, std::int64_t now,
                         bool compact) {
    return LocalizedText(header)
        .argHex64('#', buffer.threadId())
        .argDuration('s', std::uint64_t(buffer.created()), compact)
        .argDuration('r', std::uint64_t(elapsedMs(buffer.created(), now)), compact)
        .argDuration('i', std::uint64_t(elapsedMs(buffer.lastActivity(), now)), compact)
        .text();
}

// Relies on entries arriving newest first: a leave is met before its enter, and a drop before its
// error. For enter A, enter B, error E, leave B, leave A, the two leaves fill the left set, E
// empties it, and B and A then count as open. Had E been dropped, the set would stay filled and
// both scopes would be marked closed.
void dumpBuffer(const ThreadTraceBuffer& buffer, std::int64_t now, bool searching, TraceDump& out) {
    out.full += bufferHeader(msg::kReportBufferHeaderFull, buffer, now, false);
    out.compact += bufferHeader(msg::kReportBufferHeaderCompact, buffer, now, true);

    // Entries of one scope or error share the same event object, so its address is enough to match
    // a leave with its enter and a drop with its error.
    std::unordered_set<const TraceEvent*> left, dropped;
    std::string compact;
    buffer.forEachEntry([&](const TraceEntry& entry) {
        const TraceEvent& event = entry.event();
        switch (entry.kind()) {
        case TraceEntryKind::kLeave:
            left.insert(&event);
            break;
        case TraceEntryKind::kErrorDropped:
            dropped.insert(&event);
            break;
        case TraceEntryKind::kError: {
            // A dropped error keeps its line in both dumps but leaves the left set alone, so it
            // does not make finished scopes look open.
            const bool wasDropped = dropped.count(&event) != 0;
            if (!wasDropped)
                left.clear(); // scopes left after the error were open when it happened
            appendCompactLine(compact, event);
            appendFullLine(out.full, entry, wasDropped ? dump::kDroppedError : dump::kError);
            break;
        }
        case TraceEntryKind::kEnter:
            // The search comes before the look at the left set and ends at the first enter that
            // carries the field, which is the newest one.
            if (searching) {
                if (const TraceField* field = findRenderParameters(event)) {
                    out.renderParameters = field->text();
                    searching = false;
                }
            }
            // A closed scope appears in the full dump alone; an open one goes into the compact
            // dump too.
            if (left.count(&event)) {
                appendFullLine(out.full, entry, dump::kClosedScope);
            } else {
                appendCompactLine(compact, event);
                appendFullLine(out.full, entry, kOpenScopeMarker);
            }
            break;
        case TraceEntryKind::kExceptionPassing:
            break;
        }
        return true;
    });
    out.compact += compact;
}

} // namespace

TraceDump dumpTrace(const TraceSnapshot& snapshot, const ThreadTraceBuffer* own,
                    bool withRenderParameters) {
    TraceDump out;
    const std::int64_t now = msSinceProcessStart();
    bool searching = withRenderParameters;
    for (const auto& [key, buffer] : snapshot) {
        // Without an own buffer in the snapshot nothing is searched and the render parameters stay
        // empty.
        const bool searchHere = searching && buffer == own;
        dumpBuffer(*buffer, now, searchHere, out);
        if (searchHere)
            searching = false; // one asking buffer; its newest "RP" field, or none
    }
    return out;
}

void fillReportRecord(ReportRecord& record, const ErrorRecord& error, std::string renderParameters,
                      const std::string& snapshotText, const std::string& fullDump,
                      const std::vector<KeyValueDocument>& documents) {
    record.error = error;
    record.error.clear = false;
    record.renderParameters = std::move(renderParameters);

    const DiagnosticFacts facts = diagnosticInfo().snapshot();
    // With no snapshots the whole section, its heading included, vanishes from the header instead
    // of standing there empty.
    const std::string snapshotSection =
        snapshotText.empty()
            ? std::string()
            : LocalizedText(msg::kReportSnapshotSection).argString('e', snapshotText).text();

    // The placeholder letters are case-sensitive: 'P' and 'p', 'B' and 'b', 'O' and 'o', 'H' and
    // 'h' each take different values.
    std::string text = LocalizedText(msg::kReportHeader)
                           .argUInt32('c', error.code)
                           .argUInt32('r', error.detail)
                           .argString('g', moduleSourceName(error.module))
                           .argUInt32('l', error.line)
                           .argString('f', traceTagText(error.tag))
                           .argString('t', error.text)
                           .argString('P', facts.effectReportText)
                           .argString('p', facts.pluginVersionText)
                           .argString('B', kBuildText)
                           .argString('b', kBuildIdentifier)
                           .argString('O', facts.systemName)
                           .argString('o', facts.systemVersion)
                           .argString('H', facts.hostApplication)
                           .argString('h', facts.hostVersion)
                           .argString('i', facts.hostLanguage)
                           .argString('e', snapshotSection)
                           .argString('u', facts.devices.describe(3, true))
                           .text();
    text += fullDump;
    text += LocalizedText(msg::kReportTrailer).text();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        // The first document follows the trailer after a plain line end and the later ones after
        // the separator, so three documents have two separators between them.
        text += i == 0 ? dump::kFullLineEnd : dump::kDocumentSeparator;
        text += usageRecordText(documents[i]).toStdString();
    }
    record.reportText = juce::String::fromUTF8(text.data(), int(text.size()));
    record.pending = true;
    // Counts each filling, so two reports with identical text still differ in this number.
    ++record.changes;
}

} // namespace me
