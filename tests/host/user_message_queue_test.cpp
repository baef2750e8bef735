/*
 * Follows a notice from an error report to the host's message display. Reports enter the queue
 * directly or through the trace reporter at the end of a call, are limited per code by a clock the
 * test controls, and are worded with the effect's name, the code and the render parameters.
 * Without a call context a notice waits in the queue; with one it goes out through the message
 * service, or as the return message when that service is unavailable. Line wrapping of notice text
 * is tested on its own.
 */
#include "call_contexts.h"
#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "error_capture.h"
#include "files/report_record.h"
#include "host/user_message_queue.h"
#include "reports/trace_reporter.h"
#include "runtime/errors/error_context.h"
#include "runtime/errors/error_messages.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/trace/traced_call.h"

#include <gtest/gtest.h>
#include <sstream>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;
using test::pendingErrorCode;

ReportRecord reportOf(std::uint32_t code, ModuleId module, std::string text,
                      std::string renderParameters = {}) {
    ReportRecord report;
    report.error.set(ErrorCode{code}, kNoDetail, module, SourceLine{1}, traceTag("Test"),
                     ErrorText().setMessage(text));
    report.renderParameters = std::move(renderParameters);
    report.pending = true;
    return report;
}

// Before the effect connects its queue: no report of an earlier test is replayed to it.
struct NoReportYet {
    NoReportYet() {
        clearPendingError();
        traceReporter().reset();
    }
    ~NoReportYet() {
        clearPendingError();
        traceReporter().reset();
    }
};

// Member order matters: the clock value exists before the effect that reads it, old reports are
// cleared before the effect is built, and the effect is destroyed before they are cleared again.
// The queue is a reference into the effect and must not outlive it.
struct QueueTest : ::testing::Test {
    std::unique_ptr<CallContext> command() {
        return test::commandContext(host, abi::command::kUpdateParamUi);
    }
    // A report of `code` made by a host call, as the call's traced end hands it over.
    void reportInCall(std::uint32_t code) {
        auto ctx = command();
        {
            TraceScope scope("Test");
            currentErrorContext().report(ErrorCode{code}, kNoDetail, module::kRuntime,
                                         SourceLine{1}, scope);
        }
        handOffThreadErrors(ctx.get(), currentErrorContext());
        clearPendingError();
    }
    std::uint64_t now = 1'000'000;
    Host host;
    NoReportYet noReport;
    EffectInstance effect{kModuleEffectId, [this] { return now; }};
    UserMessageQueue& queue = effect.messages();
};

TEST_F(QueueTest, ShowsACodeAtMostOnceIn5000Ms) {
    const ReportRecord report = reportOf(11016, module::kRuntime, "Unsupported host");
    queue.onErrorReport(nullptr, report, 0);
    now += 1000;
    queue.onErrorReport(nullptr, report, 0);
    queue.onErrorReport(nullptr, report, 1);
    EXPECT_EQ(queue.pending(), 1u);
    now += 5000;
    queue.onErrorReport(nullptr, report, 0);
    EXPECT_EQ(queue.pending(), 2u);
    now += 1000;
    queue.onErrorReport(nullptr, report, 2); // announced again: shown, restarts the interval
    EXPECT_EQ(queue.pending(), 3u);
    now += 4500;
    // 4500 ms have passed since the restart, which is too few. Counted from the display before it,
    // 5500 ms would have passed and the code would be shown.
    EXPECT_FALSE(queue.shouldShow(11016, false));
    // A 64-bit clock: times past the 32-bit range keep counting.
    now = (std::uint64_t(1) << 33);
    // The low 32 bits of 2^33 are zero, so a truncated clock would appear to jump back to 0.
    EXPECT_TRUE(queue.shouldShow(11016, false));
}

TEST_F(QueueTest, TheReportersReportsReachTheHostOncePerCodeIn5000Ms) {
    reportInCall(11016);
    ASSERT_EQ(host.notices().size(), 1u);
    EXPECT_NE(host.notices()[0].message.find("11016"), std::string::npos);
    // Later reports of the same code, once the reporter may make one again.
    traceReporter().reset();
    // With the reporter reset, it is the queue's interval that suppresses this second report after
    // 1000 ms; the third comes 6000 ms after the first and is shown.
    now += 1000;
    reportInCall(11016);
    EXPECT_EQ(host.notices().size(), 1u);
    traceReporter().reset();
    now += 5000;
    reportInCall(11016);
    EXPECT_EQ(host.notices().size(), 2u);
    EXPECT_EQ(queue.pending(), 0u);
}

TEST_F(QueueTest, NoticesNameTheEffectTheCodeAndWhatWasRendered) {
    auto ctx = command();
    queue.onErrorReport(ctx.get(), reportOf(11017, module::kRuntime, "No effect", "frame 12"), 0);
    StatusRecord status;
    status.set(ErrorCode{11004}, module::kRuntime, "Lost");
    queue.onRenderStatus(ctx.get(), status);
    ASSERT_EQ(host.notices().size(), 2u);
    const std::string& name = EffectCatalogue::instance().find(kModuleEffectId)->displayName;
    const Notice& error = host.notices()[0];
    EXPECT_EQ(error.kind, 2); // an error
    EXPECT_NE(error.title.find(name), std::string::npos) << error.title;
    EXPECT_NE(error.title.find("frame 12"), std::string::npos) << error.title;
    EXPECT_NE(error.message.find("No effect"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("11017"), std::string::npos) << error.message;
    const Notice& render = host.notices()[1];
    EXPECT_EQ(render.kind, 2); // a warning is shown as an error too
    // The status record is given no render parameters, so its title must not carry over those of
    // the earlier report.
    EXPECT_EQ(render.title.find("frame 12"), std::string::npos) << render.title;
    EXPECT_NE(render.message.find("11004"), std::string::npos) << render.message;
}

TEST_F(QueueTest, DeliversOneNoticePerCallThroughTheMessageService) {
    // With no context there is nowhere to deliver, so both notices wait; each updateParamUi call
    // below then sends one, oldest first.
    queue.post(nullptr, "first", "one");
    queue.post(nullptr, "second", "two");
    auto ctx = command();
    effect.updateParamUi(*ctx);
    ASSERT_EQ(host.notices().size(), 1u);
    EXPECT_EQ(host.notices()[0].title, "first");
    EXPECT_EQ(host.notices()[0].kind, 1);
    effect.updateParamUi(*ctx);
    EXPECT_EQ(host.notices().size(), 2u);
    EXPECT_EQ(queue.pending(), 0u);
}

TEST_F(QueueTest, WithoutTheServiceTheReturnMessageIsCutOnACharacterBoundary) {
    host.refuse(abi::service::kMessages.id);
    std::string message;
    for (int i = 0; i < 100; ++i)
        message += "\xC3\xA9"; // two bytes each
    {
        auto ctx = command();
        queue.onErrorReport(ctx.get(), reportOf(11017, module::kRuntime, message), 0);
    }
    const std::string text = host.returnMessage();
    EXPECT_LE(text.size(), 255u);
    EXPECT_GT(text.size(), 200u);
    // A cut inside a character would leave the lead byte 0xC3 last, and 0xC3 & 0xC0 is 0xC0. A
    // continuation byte such as 0xA9 gives 0x80 and passes.
    EXPECT_NE(static_cast<unsigned char>(text.back()) & 0xC0, 0xC0u); // no cut sequence
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kFlags) & 0x100u, 0x100u);
    EXPECT_EQ(pendingErrorCode(), 0u); // the refused service was dropped

    // Clears the flags set for the error notice, so that the later flag check reflects the plain
    // post.
    host.outputRecord().clear();
    auto ctx = command();
    // The percent signs must arrive unchanged, so the title may not be used as a format string.
    queue.post(ctx.get(), "50% %s %n", "plain");
    EXPECT_EQ(host.returnMessage().substr(0, 9), "50% %s %n");
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kFlags) & 0x100u, 0u);

    // A message service without its function is no service either.
    host.refuse(abi::service::kMessages.id, false);
    host.removeSlot<abi::slot::ShowMessage>();
    host.outputRecord().clear();
    queue.post(ctx.get(), "title", "empty slot");
    EXPECT_NE(host.returnMessage().find("empty slot"), std::string::npos);
    EXPECT_EQ(pendingErrorCode(), 0u);
}

TEST(WrapNoticeText, BreaksBeforeTheWordThatPasses51) {
    std::string text;
    // The letters run from a to t, so a z marks the one overlong word.
    for (int i = 0; i < 20; ++i)
        text += std::string(10, char('a' + i)) + " ";
    text += "\nshort " + std::string(60, 'z');
    std::istringstream lines(wrapNoticeText(text));
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    for (const std::string& l : all) {
        std::string trimmed = l;
        // Trailing blanks do not count towards the limit of 51.
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.pop_back();
        if (trimmed.find('z') == std::string::npos) {
            EXPECT_LE(trimmed.size(), 51u) << l;
        }
    }
    EXPECT_EQ(all.back(), std::string(60, 'z')); // never split
    // A fifth word would end at 44 + 10 = 54, past the limit of 51.
    EXPECT_EQ(all[0].size(), 44u);               // four words and their blanks
}

} // namespace
} // namespace me
