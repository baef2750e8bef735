#pragma once

#include "files/report_record.h"

#include <juce_core/juce_core.h>

namespace me {

struct ReportUploadResult {
    bool accepted = false;
    juce::String caseId;
    juce::String message;
    juce::String detail;
};

// Where the problem-report dialog takes its report from and sends it to; the report layer
// installs it when the library loads.
class ProblemReportService {
public:
    virtual ~ProblemReportService() = default;
    // The current report of the trace session.
    virtual ReportRecord snapshot() = 0;
    // Uploads the report with the comment, blocking for at most timeoutMs.
    virtual ReportUploadResult submit(const ReportRecord& report, const juce::String& comment,
                                      int timeoutMs) = 0;
};

// Null when none is installed; the dialog then has nothing to send.
ProblemReportService* problemReportService();
void setProblemReportService(ProblemReportService* service);

} // namespace me
