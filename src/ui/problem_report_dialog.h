#pragma once

#include "files/report_record.h"
#include "ui/window.h"

namespace me {

class CallContext;
class ProblemReportService;
class WindowEffect;

// Shows a problem report with a comment box and sends it to the report service; after the
// service accepted it, shows the case id. Once sent, every way of closing gives 1, so the
// caller acknowledges the report; before, 0.
class ProblemReportDialog : public Window {
public:
    static constexpr int kWidth = 536;
    static constexpr int kHeight = 600;

    ProblemReportDialog(CallContext* context, const juce::String& effectName,
                        PluginLookAndFeel& lookAndFeel, const juce::String& supportBaseAddress,
                        const ReportRecord& report, ProblemReportService* service);
    ~ProblemReportDialog() override;

    static juce::String title(const ReportRecord& report);
    void send();
    bool isSent() const { return sent_; }

    juce::Label& headline() { return headline_; }
    juce::Label& description() { return description_; }
    juce::TextEditor& reportText() { return reportText_; }
    juce::HyperlinkButton& supportLink() { return supportLink_; }
    juce::TextEditor& commentEditor() { return commentEditor_; }
    juce::Label& caseIdLabel() { return caseIdLabel_; }
    juce::TextButton& sendButton() { return sendButton_; }
    juce::TextButton& closeButton() { return closeButton_; }

private:
    void aboutToShow() override { initComment(); }
    void modalFinished(int) override { storeComment(); }
    void initComment();
    void storeComment();
    void closeStoring(int result);
    void showMessage(const juce::String& title, const juce::String& text);

    CallContext* context_;
    const ReportRecord& report_;
    ProblemReportService* service_;
    bool sent_ = false;
    juce::Label headline_;
    juce::Label description_;
    juce::GroupComponent reportGroup_;
    juce::TextEditor reportText_;
    juce::Label linkHeading_;
    juce::Label linkText_;
    juce::HyperlinkButton supportLink_;
    juce::Label commentHeading_;
    juce::Label commentText_;
    juce::TextEditor commentEditor_;
    juce::Label caseIdLabel_;
    juce::TextButton sendButton_;
    juce::TextButton closeButton_;
};

// The comment last written in a problem-report dialog of this process.
juce::String& lastComment();
// How long a send may block; tests shorten it.
int reportUploadDeadlineMs();
void setReportUploadDeadlineMs(int milliseconds);

// Runs the dialog for the effect's current report over its host window: true when the report
// was sent (the caller then acknowledges it).
bool showProblemReport(WindowEffect& effect, CallContext& context);

} // namespace me
