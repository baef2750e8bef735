/*
 * Shows a problem report in a modal window, collects a comment and submits both to the installed
 * service. showProblemReport takes a snapshot of the report, runs the dialog on it and turns the
 * modal result into a bool. The comment lives in a process-wide string: it seeds the editor and is
 * written back on sending and closing, so it outlasts a single dialog. An accepted upload sets
 * sent_, which changes the closing result from 0 to 1 and swaps the Send button for Close.
 */
#include "ui/problem_report_dialog.h"

#include "messages/windows.h"
#include "runtime/errors/error_messages.h"
#include "runtime/errors/problem_type_text.h"
#include "runtime/text/localized_text.h"
#include "ui/message_box.h"
#include "ui/plugin_look_and_feel.h"
#include "ui/problem_report_service.h"
#include "ui/ui_values.h"
#include "ui/window_effect.h"

#include <atomic>

namespace me {
namespace {

std::atomic<int> uploadDeadlineMs{ui::kReportUploadDeadlineMs};
// Borrowed, not owned: the installer must keep the service alive while a dialog may still use it.
std::atomic<ProblemReportService*> installedService{nullptr};

juce::String toJuce(const LocalizedText& text) {
    return juce::String::fromUTF8(text.text().c_str());
}

juce::String stored(StoredMessage message) {
    return toJuce(LocalizedText(message));
}

// Gives -1 when the report carries no message, as an empty record may.
std::int32_t problemTypeOf(const ReportRecord& report) {
    return report.error.message != nullptr ? report.error.message->problemType : -1;
}

// A stored text with "%e" = the problem type's text of that kind.
LocalizedText withType(StoredMessage message, const ReportRecord& report, std::int32_t kind) {
    LocalizedText text(message);
    text.argStoredText('e', problemTypeText(problemTypeOf(report), kind));
    return text;
}

// A hidden child still gets its bounds and its parent, so a later setVisible(true) is enough to
// show it; send() relies on this.
void place(juce::Component& parent, juce::Component& child, int x, int y, int w, int h,
           bool visible = true) {
    child.setBounds(x, y, w, h);
    if (visible)
        parent.addAndMakeVisible(child);
    else
        parent.addChildComponent(child);
}

void heading(juce::Label& label, const juce::String& text) {
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(ui::kHeadingHeight));
}

} // namespace

ProblemReportService* problemReportService() {
    return installedService.load();
}

// Null is allowed: showProblemReport then shows an empty record and send() skips the upload.
void setProblemReportService(ProblemReportService* service) {
    installedService.store(service);
}

juce::String& lastComment() {
    static juce::String comment;
    return comment;
}

int reportUploadDeadlineMs() {
    return uploadDeadlineMs.load();
}

// Takes effect at the next send, which reads the value afresh.
void setReportUploadDeadlineMs(int milliseconds) {
    uploadDeadlineMs.store(milliseconds);
}

// Static because the constructor needs it for the base class, before the dialog's own members
// exist.
juce::String ProblemReportDialog::title(const ReportRecord& report) {
    return toJuce(withType(msg::kReportTitle, report, 2));
}

// The record is held by reference and must outlive the dialog. The base class gets
// commentEditor_'s address before that member is constructed, so its constructor may keep the
// pointer but not use the editor. The service may be null.
ProblemReportDialog::ProblemReportDialog(CallContext* context, const juce::String& effectName,
                                         PluginLookAndFeel& lookAndFeel,
                                         const juce::String& supportBaseAddress,
                                         const ReportRecord& report, ProblemReportService* service)
    : Window(kProblemReport, lookAndFeel, title(report), &commentEditor_), context_(context),
      report_(report), service_(service),
      // Given at construction: the framework's URL assignment copies an empty body through a
      // null pointer.
      supportLink_(stored(msg::kReportLinkCaption),
                   supportPageUrl(supportBaseAddress, stored(msg::kReportLinkSubject))) {
    // Must come before the editor is filled from lastComment() below, or a first dialog would
    // start without the default text.
    initComment();

    heading(headline_, toJuce(withType(msg::kReportHeadline, report, 2)));
    place(*this, headline_, 16, 24, 496, 27);

    const std::string& detail = report.error.text;
    // The wording depends on whether the error has a detail text; the 't' argument is supplied in
    // both cases.
    LocalizedText description(detail.empty() ? msg::kReportDescription
                                             : msg::kReportDescriptionDetail);
    description.argFrameworkString('n', effectName)
        .argStoredText('e', problemTypeText(problemTypeOf(report), 3))
        .argString('t', detail);
    description_.setText(toJuce(description), juce::dontSendNotification);
    place(*this, description_, 16, 56, 496, 24);

    reportGroup_.setText(toJuce(withType(msg::kReportGroupTitle, report, 3)));
    place(*this, reportGroup_, 20, 92, 492, 150);

    // No word wrap, so the report's lines keep their layout and long ones scroll sideways.
    reportText_.setMultiLine(true, false);
    reportText_.setScrollbarsShown(true);
    reportText_.setReadOnly(true);
    const juce::Font current = reportText_.getFont();
    // The default monospaced name is what PluginLookAndFeel maps to the embedded typeface. A text
    // editor applies a new font only to text added afterwards, so this has to precede setText.
    reportText_.setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), current.getHeight(),
                                   current.getStyleFlags()));
    reportText_.setText(report.reportText, false);
    place(*this, reportText_, 36, 116, 460, 112);

    heading(linkHeading_, stored(msg::kReportLinkHeading));
    place(*this, linkHeading_, 16, 264, 496, 27);
    linkText_.setText(stored(msg::kReportLinkText), juce::dontSendNotification);
    place(*this, linkText_, 16, 296, 496, 24);

    place(*this, supportLink_, 16, 320, 216, 20);
    // Shrinks the clickable area from 216 pixels to the caption. It has to follow place(), which
    // would set the full width again.
    supportLink_.changeWidthToFitText();

    heading(commentHeading_, stored(msg::kReportCommentHeading));
    place(*this, commentHeading_, 16, 360, 496, 27);
    commentText_.setText(toJuce(withType(msg::kReportCommentText, report, 2)),
                         juce::dontSendNotification);
    place(*this, commentText_, 16, 392, 496, 40);

    commentEditor_.setMultiLine(true, true);
    commentEditor_.setReturnKeyStartsNewLine(true);
    commentEditor_.setScrollbarsShown(true);
    commentEditor_.setFont(juce::Font(ui::kCommentHeight));
    commentEditor_.setText(lastComment(), false);
    // The focused editor handles Escape itself, so closing needs this hook. sent_ is read when the
    // key is pressed, not when the hook is set.
    commentEditor_.onEscapeKey = [this] { closeStoring(sent_ ? 1 : 0); };
    place(*this, commentEditor_, 20, 440, 492, 88);

    caseIdLabel_.setText(toJuce(LocalizedText(msg::kReportCaseId).argString('c', "-")),
                         juce::dontSendNotification);
    caseIdLabel_.setFont(juce::Font(15.0f, juce::Font::bold));
    // Stays hidden with "-" as its case id until the service accepts the report.
    place(*this, caseIdLabel_, 16, 552, 376, 24, false);

    sendButton_.setButtonText(stored(msg::kReportSendButton));
    sendButton_.onClick = [this] { send(); };
    place(*this, sendButton_, 400, 552, 112, 24);

    closeButton_.setButtonText(stored(msg::kReportCloseButton));
    // Can pass 1 outright, because the button is shown only after a successful send.
    closeButton_.onClick = [this] { closeStoring(1); };
    // Shares the Send button's rectangle; send() hides one and shows the other, so they never
    // overlap on screen.
    place(*this, closeButton_, 400, 552, 112, 24, false);

    setCloseHandler([this] { closeStoring(sent_ ? 1 : 0); });
    // The controls end at x = 512 and y = 576, which leaves 24 pixels free on the right and at the
    // bottom.
    setSize(kWidth, kHeight);
}

ProblemReportDialog::~ProblemReportDialog() = default;

// Fills in the default only when the comment is empty. A comment the user cleared therefore comes
// back as the default in the next dialog, while other text is kept.
void ProblemReportDialog::initComment() {
    if (lastComment().isEmpty())
        lastComment() = stored(msg::kReportDefaultComment);
}

void ProblemReportDialog::storeComment() {
    lastComment() = commentEditor_.getText();
}

// Common path for Escape, the Close button and the frame's close handler, so the comment is stored
// whichever of them ends the dialog.
void ProblemReportDialog::closeStoring(int result) {
    storeComment();
    close(result);
}

// The box is a local that runs modally over this dialog; its result is dropped because the
// messages only inform.
void ProblemReportDialog::showMessage(const juce::String& title, const juce::String& text) {
    MessageBox box(lookAndFeel(), title, text, 0);
    box.runModalOver(*this);
}

void ProblemReportDialog::send() {
    // The upload takes its comment from lastComment(), not from the editor, so the text must be
    // stored first.
    storeComment();
    ReportUploadResult result;
    // Runs on the calling thread, so the dialog waits for the service; the deadline is passed
    // along to limit that wait.
    if (service_ != nullptr)
        result = service_->submit(report_, lastComment(), reportUploadDeadlineMs());
    if (result.accepted) {
        caseIdLabel_.setText(
            toJuce(LocalizedText(msg::kReportCaseId).argFrameworkString('c', result.caseId)),
            juce::dontSendNotification);
        caseIdLabel_.setVisible(true);
        showMessage(
            stored(msg::kReportSentTitle),
            toJuce(LocalizedText(msg::kReportSentText).argFrameworkString('c', result.caseId)));
        // Keeps the comment on display as it was submitted, since it can no longer be changed in
        // the report.
        commentEditor_.setReadOnly(true);
        // From here on Escape and the frame's close handler also give 1.
        sent_ = true;
        sendButton_.setVisible(false);
        closeButton_.setVisible(true);
        return;
    }
    // Joins what the service returned: message "A" with detail "B" gives "A (B)", a detail alone
    // gives "B", and neither gives an empty text. The Send button stays visible, so the user can
    // try again.
    juce::String error = result.message;
    if (result.detail.isNotEmpty())
        error = error.isEmpty() ? result.detail : error + " (" + result.detail + ")";
    showMessage(stored(msg::kReportNotSentTitle),
                toJuce(LocalizedText(msg::kReportNotSentText).argFrameworkString('e', error)));
}

bool showProblemReport(WindowEffect& effect, CallContext& context) {
    // Comes before the snapshot, so that the copy reflects whatever the preparation changed.
    effect.prepareProblemReport(context);
    ProblemReportService* service = problemReportService();
    // A local declared before the dialog, which refers to it, so it is destroyed after the dialog.
    const ReportRecord report = service != nullptr ? service->snapshot() : ReportRecord{};
    ProblemReportDialog dialog(&context, effect.effectName(), effect.lookAndFeel(),
                               effect.supportBaseAddress(), report, service);
    // Only 1 counts as sent; any other result leaves the report unacknowledged.
    return dialog.runModal(effect.ownerInfo(context)) == 1;
}

} // namespace me
