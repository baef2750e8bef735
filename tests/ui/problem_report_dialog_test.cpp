/*
 * Takes a problem report from the dialog to an HTTP server and back. showProblemReport blocks
 * until the dialog closes, so a test schedules its steps first; they run while the dialog, or the
 * message box over it, is modal. FixedReportService fixes the record but passes the upload on to
 * the service it replaced, which reaches a loopback server through an address in the environment.
 * The result of show tells whether the report was sent. The installed service, the last comment
 * and the upload deadline are process-wide, so the fixture restores or resets them.
 */
#include "env_override.h"
#include "gui_test_support.h"
#include "host/call_context.h"
#include "loopback_http_server.h"
#include "runtime/errors/error_messages.h"
#include "trace_inspect.h"
#include "ui/message_box.h"
#include "ui/problem_report_dialog.h"
#include "ui/problem_report_service.h"
#include "ui/window_effect.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using test::scripted::contentOf;
using test::scripted::schedule;
using test::scripted::scheduleWhen;

// The current report is fixed; sending goes through the service installed at load.
class FixedReportService final : public ProblemReportService {
public:
    // The old service is read in the initialiser, before this object takes its place. The
    // destructor puts it back, so the saved service has to outlive this object.
    FixedReportService() : saved_(problemReportService()) { setProblemReportService(this); }
    ~FixedReportService() override { setProblemReportService(saved_); }

    ReportRecord snapshot() override { return record; }
    ReportUploadResult submit(const ReportRecord& report, const juce::String& comment,
                              int timeoutMs) override {
        return saved_->submit(report, comment, timeoutMs);
    }

    // Tests fill it before the dialog opens. A snapshot copies the pointer to the message entry
    // and not the entry, which must therefore live until the dialog has closed.
    ReportRecord record;

private:
    ProblemReportService* saved_;
};

class TestEffect final : public WindowEffect {
public:
    void prepareProblemReport(CallContext&) override { ++prepared; }
    OwnerInfo ownerInfo(CallContext&) override { return {}; }
    juce::String effectName() const override { return "Module effect"; }
    juce::String supportBaseAddress() const override { return "https://help.example"; }
    PluginLookAndFeel& lookAndFeel() override { return lf; }

    PluginLookAndFeel lf{1};
    int prepared = 0;
};

// The box opens over the dialog, so the content of the current modal component tells which of the
// two is waiting for input.
bool isMessageBox(juce::Component& modal) {
    return contentOf<MessageBox>(modal) != nullptr;
}
bool isDialog(juce::Component& modal) {
    return contentOf<ProblemReportDialog>(modal) != nullptr;
}

class ProblemReportDialogs : public test::ShortWindowTimings {
protected:
    ProblemReportDialogs() {
        entry_.problemType = 2;
        service.record.error.message = &entry_;
        service.record.error.text = "device lost";
        service.record.reportText = "Problem report\nError 10005 in module 10, line 138\n";
        // The last comment outlives a dialog; clearing it lets each test begin with the default
        // comment.
        lastComment() = {};
    }
    // One test lowers this shared deadline to 300 ms, so the fixture sets 20 seconds again after
    // each test.
    ~ProblemReportDialogs() override { setReportUploadDeadlineMs(20000); }

    // Runs the dialog through showProblemReport; steps are scheduled by the caller first.
    bool show() { return showProblemReport(effect, context); }

    // Clicks send in the dialog, then, in the box that reports the outcome, records its text
    // and acknowledges it; then runs next in the dialog again.
    void sendThen(juce::String& boxText, std::function<void(ProblemReportDialog&)> next,
                  const char* boxShot = nullptr) {
        // Three waits follow one another: for the dialog, for the box and for the dialog again.
        // next and boxShot are copied because sendThen returns before the steps run, while boxText
        // is a reference and has to live until show returns.
        scheduleWhen(isDialog, [&boxText, next, boxShot](juce::Component& modal) {
            ProblemReportDialog& dialog = *contentOf<ProblemReportDialog>(modal);
            // This wait is set up before the click on send, so it is already there when the box
            // opens.
            scheduleWhen(isMessageBox, [&boxText, next, boxShot, &dialog](juce::Component& box) {
                boxText = contentOf<MessageBox>(box)->textView().label().getText();
                if (boxShot != nullptr)
                    test::writeScreenshot(box, boxShot);
                test::scripted::buttonsOf(box).front()->triggerClick();
                // Once the box is gone, the send has run to its end.
                const juce::Component::SafePointer<juce::Component> shown(
                    contentOf<MessageBox>(box));
                // The SafePointer becomes null when the box is deleted, and the dialog must also
                // be the modal component again. next then has to close the dialog or start another
                // send, or show would not return.
                scheduleWhen(
                    [shown](juce::Component& m) { return shown == nullptr && isDialog(m); },
                    [next, &dialog](juce::Component&) { next(dialog); });
            });
            dialog.sendButton().triggerClick();
        });
    }

    // The order of these members counts: the session is up before the effect builds its look and
    // feel, and the server exists before address takes its URL.
    GuiSession session;
    test::LoopbackHttpServer server;
    test::EnvOverride address{"ME_REPORT_SERVICE", server.baseUrl().c_str()};
    FixedReportService service;
    TestEffect effect;
    CallContext context;

private:
    ErrorMessageEntry entry_;
};

TEST_F(ProblemReportDialogs, AnAcceptedReportShowsItsCaseIdAndClosesAsSentEvenByEscape) {
    server.replyWith(200, R"({"accepted":true,"message":"Thank you","caseId":"C-2041"})");
    juce::String boxText;
    bool caseShown = false, readOnly = false, closeInPlace = false;
    juce::String caseText;
    schedule([](juce::Component& modal) {
        test::writeScreenshot(modal, "report_dialog_before_sending");
    });
    sendThen(boxText, [&](ProblemReportDialog& dialog) {
        caseShown = dialog.caseIdLabel().isVisible();
        caseText = dialog.caseIdLabel().getText();
        readOnly = dialog.commentEditor().isReadOnly();
        // Once sent, the close button stands exactly where the send button was, and only one of
        // them is visible.
        closeInPlace = dialog.closeButton().isVisible() && !dialog.sendButton().isVisible() &&
                       dialog.closeButton().getBounds() == dialog.sendButton().getBounds();
        test::writeScreenshot(*dialog.frame(), "report_dialog_after_sending");
        // The comment editor's escape action, once sent, still closes as sent.
        dialog.commentEditor().onEscapeKey();
    });
    EXPECT_TRUE(show());
    EXPECT_EQ(effect.prepared, 1);
    EXPECT_TRUE(boxText.contains("C-2041")) << boxText;
    EXPECT_TRUE(caseShown);
    EXPECT_TRUE(caseText.contains("C-2041")) << caseText;
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(closeInPlace);
    // Stops at a wrong count, since the next check reads the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].formField("problemReport"),
              service.record.reportText.toStdString());
}

TEST_F(ProblemReportDialogs, ARefusedReportKeepsTheFirstStateAndCanBeSentAgain) {
    server.replyWith(500, R"({"accepted":false,"message":"Try later","detail":"maintenance"})");
    juce::String firstBox, secondBox;
    bool firstState = false;
    sendThen(
        firstBox,
        [&](ProblemReportDialog& dialog) {
            // A refusal must leave the dialog as it was: send still offered, no case id, the
            // comment open to change.
            firstState = dialog.sendButton().isVisible() && !dialog.caseIdLabel().isVisible() &&
                         !dialog.commentEditor().isReadOnly() && !dialog.isSent();
            test::writeScreenshot(*dialog.frame(), "report_dialog_after_refused_send");
            dialog.commentEditor().setText("second try");
            // Scheduled from inside the first round, while the dialog is modal. The second send
            // repeats the same chain against the same 500 answer, and then the frame closes the
            // dialog unsent.
            sendThen(secondBox,
                     [](ProblemReportDialog& again) { again.frame()->closeButtonPressed(); });
        },
        "report_dialog_not_sent_box");
    EXPECT_FALSE(show());
    EXPECT_TRUE(firstBox.contains("Try later")) << firstBox;
    EXPECT_TRUE(firstBox.contains("maintenance")) << firstBox;
    EXPECT_TRUE(firstState);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].formField("problemReport"), requests[1].formField("problemReport"));
    EXPECT_EQ(requests[1].formField("reportComment"), "second try");
    EXPECT_EQ(lastComment(), "second try");
}

TEST_F(ProblemReportDialogs, ASilentServiceEndsAtTheDeadlineWithTheNotSentBox) {
    server.neverReply();
    // Replaces the fixture's usual 20000, so the test does not wait that long for a server that
    // stays silent.
    setReportUploadDeadlineMs(300);
    juce::String boxText;
    sendThen(boxText, [](ProblemReportDialog& dialog) { dialog.frame()->closeButtonPressed(); });
    EXPECT_FALSE(show());
    EXPECT_FALSE(boxText.isEmpty());
    EXPECT_FALSE(boxText.contains("C-")) << boxText;
}

TEST_F(ProblemReportDialogs, TheCommentCarriesOverToTheNextDialog) {
    juce::String first, second;
    // The first dialog shows the default comment, since the fixture cleared the last one. The text
    // typed into it is kept when the frame closes without a send, and the second dialog starts
    // with it.
    scheduleWhen(isDialog, [&](juce::Component& modal) {
        ProblemReportDialog& dialog = *contentOf<ProblemReportDialog>(modal);
        first = dialog.commentEditor().getText();
        dialog.commentEditor().setText("it froze on frame 12");
        dialog.frame()->closeButtonPressed();
    });
    EXPECT_FALSE(show()); // closed before sending
    scheduleWhen(isDialog, [&](juce::Component& modal) {
        ProblemReportDialog& dialog = *contentOf<ProblemReportDialog>(modal);
        second = dialog.commentEditor().getText();
        dialog.frame()->closeButtonPressed();
    });
    EXPECT_FALSE(show());
    EXPECT_FALSE(first.isEmpty()); // the default comment
    EXPECT_NE(first, "it froze on frame 12");
    EXPECT_EQ(second, "it froze on frame 12");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ProblemReportDialogs, AnUnknownProblemTypeShowsTheFallbackTexts) {
    ErrorMessageEntry unknown;
    // The fixture's entry has type 2; 5 is one that leads to the fallback texts.
    unknown.problemType = 5;
    service.record.error.message = &unknown;
    ErrorMessageEntry plugin;
    plugin.problemType = 2;
    // The same report with only the entry exchanged, so a different title comes from the problem
    // type alone.
    ReportRecord known = service.record;
    known.error.message = &plugin;
    EXPECT_NE(ProblemReportDialog::title(service.record), ProblemReportDialog::title(known));

    test::FreshTrace trace;
    juce::String headline, description;
    scheduleWhen(isDialog, [&](juce::Component& modal) {
        ProblemReportDialog& dialog = *contentOf<ProblemReportDialog>(modal);
        headline = dialog.headline().getText();
        description = dialog.description().getText();
        dialog.frame()->closeButtonPressed();
    });
    EXPECT_FALSE(show());
    EXPECT_TRUE(headline.endsWith("problem")) << headline;
    // The fallback description still carries the effect's name and the error text that the fixture
    // put into the record.
    EXPECT_TRUE(description.contains("Module effect")) << description;
    EXPECT_TRUE(description.contains("device lost")) << description;
    const auto steps = trace.steps();
    const auto shown = std::find_if(steps.begin(), steps.end(),
                                    [](const test::Step& s) { return s.tag == "WiSh"; });
    // Guards the next line, which would otherwise dereference the end iterator.
    ASSERT_NE(shown, steps.end());
    EXPECT_NE(test::textOf(*shown->event).find("Ty=Er"), std::string::npos);
}

} // namespace
} // namespace me
