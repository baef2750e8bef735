#pragma once

#include "files/report_record.h"

#include <juce_core/juce_core.h>

namespace me {

// How long an upload may take, connection and reply together.
inline constexpr int kReportUploadTimeoutMs = 20000;

namespace upload {
inline constexpr const char* kReportPath = "report";
inline constexpr const char* kReportTextKey = "problemReport";
inline constexpr const char* kCommentKey = "reportComment";
inline constexpr const char* kCaseIdKey = "caseId";
} // namespace upload

// Sends the report's text with the user's comment to the report service, showing the wait
// cursor meanwhile. True when the service accepted it and gave a case id; otherwise message
// and detail tell the user why. Blocks the calling thread for at most timeoutMs.
bool submitProblemReport(const ReportRecord& report, const juce::String& comment,
                         juce::String& caseId, juce::String& message, juce::String& detail,
                         int timeoutMs = kReportUploadTimeoutMs);

} // namespace me
