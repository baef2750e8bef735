#pragma once

#include "files/report_record.h"
#include "reports/trace_reporter.h"
#include "runtime/trace/trace_dump_marks.h"

#include <string>
#include <string_view>
#include <vector>

namespace me {

class KeyValueDocument;

// The trace of each buffer of the snapshot, newest entry first: in full (every entry with its
// time, marker and depth) and compact (the error and the scopes open at it). Searching the
// asking buffer's open scopes for the newest "RP" field when withRenderParameters is set.
struct TraceDump {
    std::string full;
    std::string compact;
    std::string renderParameters;
};
TraceDump dumpTrace(const TraceSnapshot& snapshot, const ThreadTraceBuffer* own,
                    bool withRenderParameters);

// Fills the record: the error, the render parameters and the report text (header with the
// diagnostic facts and snapshots, the full dump, the trailer and the status documents).
void fillReportRecord(ReportRecord& record, const ErrorRecord& error, std::string renderParameters,
                      const std::string& snapshotText, const std::string& fullDump,
                      const std::vector<KeyValueDocument>& documents);

// The fixed texts of the dump beside the separator and open-scope marker it shares with the log
// (trace_dump_marks.h). The four markers differ from one another.
namespace dump {
inline constexpr std::string_view kClosedScope = "-";
inline constexpr std::string_view kError = "!";
inline constexpr std::string_view kDroppedError = "!-";
inline constexpr const char* kFullLineEnd = "\n";
inline constexpr const char* kCompactLineEnd = "\n";
inline constexpr const char* kDocumentSeparator = "\n--\n";
} // namespace dump

} // namespace me
