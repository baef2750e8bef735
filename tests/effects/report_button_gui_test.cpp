// The report button through the real problem-report dialog, the trace reporter and the upload
// to a loopback report service.

#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "env_override.h"
#include "error_capture.h"
#include "gui_test_support.h"
#include "host/call_context.h"
#include "loopback_http_server.h"
#include "report_fixtures.h"
#include "reports/trace_reporter.h"
#include "runtime/trace/thread_trace.h"
#include "ui/gui_session.h"
#include "ui/message_box.h"
#include "ui/problem_report_dialog.h"
#include "ui_fixtures.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using test::scripted::contentOf;
using test::scripted::scheduleWhen;

bool isMessageBox(juce::Component& modal) {
    return contentOf<MessageBox>(modal) != nullptr;
}
bool isDialog(juce::Component& modal) {
    return contentOf<ProblemReportDialog>(modal) != nullptr;
}

// The trace reporter, the last comment and the pending error live outside the fixture, so they are
// cleared before the test, and the reporter and pending error again after it.
class ReportButtonGui : public test::ShortWindowTimings {
protected:
    ReportButtonGui() {
        test::clearPendingError();
        traceReporter().reset();
        lastComment() = {};
    }
    ~ReportButtonGui() override {
        traceReporter().reset();
        test::clearPendingError();
    }

    GuiSession session;
    test::LoopbackHttpServer server;
    // Declared after server because it needs its address; being destroyed first, it gives up the
    // override while the server still exists.
    test::EnvOverride address{"ME_REPORT_SERVICE", server.baseUrl().c_str()};
    CallContext context;
};

TEST_F(ReportButtonGui, APendingReportIsSentThroughTheDialogAndThenAcknowledged) {
    server.replyWith(200, R"({"accepted":true,"message":"Thank you","caseId":"C-77"})");
    {
        // The thread is registered before the failure and stays so until the report is written;
        // the guard ends before the dialog opens.
        const ThreadTraceBufferGuard registration = ThreadTraceRegistry::registerThread(&context);
        test::failWith(10005);
        ASSERT_TRUE(traceReporter().reportThreadErrors(&context, currentErrorContext()));
    }
    ASSERT_EQ(traceReporter().state(), TraceReporter::kReportWritten);

    EffectConfig config;
    config.id = kModuleEffectId;
    EffectInstance effect(config);
    effect.defineParameters();

    // Send, acknowledge the box that tells the outcome, then close the dialog as sent.
    scheduleWhen(isDialog, [](juce::Component& modal) {
        ProblemReportDialog& dialog = *contentOf<ProblemReportDialog>(modal);
        // The handler for the outcome box has to be waiting before Send is clicked below.
        scheduleWhen(isMessageBox, [&dialog](juce::Component& box) {
            // A SafePointer turns null when its component is deleted, so Escape reaches the dialog
            // only after the box has gone and the dialog is the modal component again.
            const juce::Component::SafePointer<juce::Component> shown(contentOf<MessageBox>(box));
            test::scripted::buttonsOf(box).front()->triggerClick();
            scheduleWhen([shown](juce::Component& m) { return shown == nullptr && isDialog(m); },
                         [&dialog](juce::Component&) { dialog.commentEditor().onEscapeKey(); });
        });
        dialog.sendButton().triggerClick();
    });
    effect.reportButton().pressed(context, effect.reportButton().key());
    // Closing the dialog after a successful send moves the report from written to seen, and the
    // single request shows that it was sent once.
    EXPECT_EQ(traceReporter().state(), TraceReporter::kReportSeen);
    EXPECT_EQ(server.requests().size(), 1u);
}

} // namespace
} // namespace me
