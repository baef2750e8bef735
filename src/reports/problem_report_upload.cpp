/*
 * Posts a problem report as a web form and takes the case id from the reply.
 */
#include "reports/problem_report_upload.h"

#include "files/key_value_document.h"
#include "reports/web_form_request.h"
#include "ui/gui_session.h"

namespace me {

bool submitProblemReport(const ReportRecord& report, const juce::String& comment,
                         juce::String& caseId, juce::String& message, juce::String& detail,
                         int timeoutMs) {
    WebFormRequest request(upload::kReportPath, true);
    request.addField(upload::kReportTextKey, report.reportText);
    request.addField(upload::kCommentKey, comment);
    // Lives until the return, so the cursor covers the whole request.
    const BusyCursorScope busy(true);
    return request.run(timeoutMs, message, detail, [&](const KeyValueDocument& reply) {
        // A reply without a case id counts as a failure and empties caseId.
        const std::optional<juce::String> id = reply.getString(upload::kCaseIdKey);
        caseId = id.value_or(juce::String());
        return id.has_value();
    });
}

} // namespace me
