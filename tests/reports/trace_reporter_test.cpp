/*
 * Exercises how an error left in a thread's trace becomes a report, how that report is stored,
 * offered to listeners and acknowledged, and how trace buffers are rendered as text. Most reports
 * are made by running work while the thread is registered and then handing its error context to a
 * reporter, whose state decides whether another report may follow. A report file from an earlier
 * run enters through the reporter's constructor, so the file has to exist before the reporter
 * does. The dump tests need no reporter and fill their buffers directly.
 */
#include "files/report_files.h"
#include "report_fixtures.h"
#include "reports/effect_report_files.h"
#include "reports/report_text.h"
#include "reports/trace_reporter.h"
#include "runtime/text/string_helpers.h"
#include "runtime/trace/snapshot_registry.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/traced_call.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using test::failWith;
using test::RecordingListener;
using test::textOf;

// A made-up address that the tests compare but never dereference. It is non-null so that live
// calls can be told from replayed items, which carry nullptr.
CallContext* const kContext = reinterpret_cast<CallContext*>(0x5678);

// Runs the work in a traced call, then hands its error to `reporter`.
bool reportFromTracedCall(TraceReporter& reporter, const std::function<void()>& work) {
    bool made = false;
    // The guard has to live until the report is made: both the work and currentErrorContext()
    // below run inside this registration, which ends when the function returns.
    ThreadTraceBufferGuard registration = ThreadTraceRegistry::registerThread(kContext);
    work();
    made = reporter.reportThreadErrors(kContext, currentErrorContext());
    return made;
}

TEST(TraceReporter, ATracedCallThatLeavesAnErrorMakesExactlyOneReport) {
    TraceReporter& reporter = traceReporter();
    // runTraced takes no reporter, so this test reads the shared one. Its state outlives the test,
    // hence a reset before the work and another at the end.
    reporter.reset();
    RecordingListener listener;
    reporter.connect(listener);

    runTraced(kContext, [] { failWith(10005, "PlRn"); });
    runTraced(kContext, [] { failWith(10009); }); // state 1: no further report

    const auto reports = listener.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].context, kContext);
    EXPECT_EQ(reports[0].reason, ReportListener::kNewReport);
    EXPECT_EQ(reports[0].record.error.code, 10005u);
    EXPECT_TRUE(reports[0].record.pending);
    EXPECT_EQ(reporter.state(), TraceReporter::kReportWritten);
    // The second call failed with 10009, but the record, the last error and the summary all keep
    // 10005: the first error holds its place until the reporter is reset.
    EXPECT_EQ(reporter.lastError().code, 10005u);
    EXPECT_EQ(reporter.copySummary().error.code, 10005u);
    EXPECT_TRUE(reporter.copySummary().isActive());
    EXPECT_NE(textOf(reports[0].record.reportText).find("PlRn"), std::string::npos);
    reporter.reset();
}

// Walks a private reporter from kNoReport through kReportWritten to kReportSeen; the steps depend
// on each other, so their order matters.
TEST(TraceReporter, StateMachine) {
    TraceReporter reporter;
    ASSERT_EQ(reporter.state(), TraceReporter::kNoReport);
    EXPECT_TRUE(reporter.hasNoNewReport());
    EXPECT_FALSE(reporter.shouldIndicate(true, true));

    EXPECT_TRUE(reportFromTracedCall(reporter, [] { failWith(10005); }));
    EXPECT_FALSE(reporter.hasNoNewReport());
    // A written report is indicated even with both arguments false, whereas with no report both
    // arguments true are not enough.
    EXPECT_TRUE(reporter.shouldIndicate(false, false));
    EXPECT_FALSE(reportFromTracedCall(reporter, [] { failWith(10009); }));
    EXPECT_EQ(reporter.lastError().code, 10005u);

    // acknowledge() returns the state it found, not the one it leaves: here kReportWritten comes
    // back while the reporter moves on to kReportSeen.
    EXPECT_EQ(reporter.acknowledge(), TraceReporter::kReportWritten);
    EXPECT_EQ(reporter.state(), TraceReporter::kReportSeen);
    // After acknowledgement the arguments matter: the first one alone still turns the indication
    // on, the second one alone does not.
    EXPECT_TRUE(reporter.shouldIndicate(true, false));
    EXPECT_FALSE(reporter.shouldIndicate(false, true));
    // Once seen, no report for the rest of the process's life.
    EXPECT_FALSE(reportFromTracedCall(reporter, [] { failWith(10013); }));
    EXPECT_EQ(reporter.acknowledge(), TraceReporter::kReportSeen);
    EXPECT_EQ(reporter.state(), TraceReporter::kReportSeen);

    RecordingListener late;
    reporter.connect(late);
    EXPECT_TRUE(late.reports().empty()); // state 2: nothing replayed
}

// Leaves a pending report file on disk before the test body runs. Tests must therefore construct
// their reporter in the body, after SetUp, for it to find the file.
class EarlierReport : public ::testing::Test {
protected:
    void SetUp() override {
        ReportRecord left;
        // Fills in the record's path, which write() and the existence check below depend on.
        ASSERT_TRUE(buildReportFilePath(left));
        left.error.set(ErrorCode{11002}, kNoDetail, module::kRuntime, SourceLine{0},
                       traceTag("Unkn"), ErrorText());
        left.reportText = "the report of an earlier run";
        left.pending = true;
        // reportText and pending were assigned directly, so the change count is raised by hand
        // before writing.
        ++left.changes;
        left.write();
        file_ = juce::File(left.file);
        ASSERT_TRUE(file_.existsAsFile());
    }
    // A reporter may already have removed the file, which deleteFile() accepts. The call matters
    // when a test ends before any reporter took it.
    void TearDown() override { file_.deleteFile(); }

    juce::File file_;
};

TEST_F(EarlierReport, IsLoadedOfferedOnConnectionAndReplacedByANewOne) {
    TraceReporter reporter;
    EXPECT_EQ(reporter.state(), TraceReporter::kEarlierReport);
    // Loading consumes the file: once the constructor is done the report lives in the reporter
    // alone. It does not count as a new report either, so hasNoNewReport() stays true.
    EXPECT_FALSE(file_.exists());
    EXPECT_TRUE(reporter.hasNoNewReport());

    RecordingListener listener;
    reporter.connect(listener);
    auto reports = listener.reports();
    ASSERT_EQ(reports.size(), 1u);
    // The call that made this report belongs to another run, so there is no context to pass on.
    EXPECT_EQ(reports[0].context, nullptr);
    EXPECT_EQ(reports[0].reason, ReportListener::kEarlierReport);
    EXPECT_EQ(reports[0].record.error.code, 11002u);
    EXPECT_EQ(textOf(reports[0].record.reportText), "the report of an earlier run");

    // Unlike a report written in this run, an earlier one does not block the next error: 10017
    // replaces 11002, and the listener now holds the replayed report plus the new one.
    EXPECT_TRUE(reportFromTracedCall(reporter, [] { failWith(10017); }));
    EXPECT_EQ(reporter.lastError().code, 10017u);
    reports = listener.reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].reason, ReportListener::kNewReport);
}

// Acknowledging an earlier report leads back to kNoReport rather than on to kReportSeen, so this
// run can still make its own report.
TEST_F(EarlierReport, AcknowledgedMakesRoomForTheNextReport) {
    TraceReporter reporter;
    ASSERT_EQ(reporter.state(), TraceReporter::kEarlierReport);
    EXPECT_EQ(reporter.acknowledge(), TraceReporter::kEarlierReport);
    EXPECT_EQ(reporter.state(), TraceReporter::kNoReport);
    RecordingListener listener;
    reporter.connect(listener);
    EXPECT_TRUE(listener.reports().empty());
    EXPECT_TRUE(reportFromTracedCall(reporter, [] { failWith(10005); }));
    EXPECT_EQ(listener.reports().size(), 1u);
}

TEST(TraceReporter, ListenersGetRenderStatusesOnceEach) {
    TraceReporter reporter;
    // The third record stays untouched on purpose: an OK status must reach listeners just as a
    // failure does.
    StatusRecord first, second, third;
    first.set(ErrorCode{808004}, module::kGpuPasses);
    second.set(ErrorCode{801000}, module::kGpuPasses, "custom text");
    reporter.addRenderStatus(kContext, first);
    reporter.addRenderStatus(kContext, second);

    RecordingListener listener;
    reporter.connect(listener);
    reporter.addRenderStatus(kContext, third);
    const auto statuses = listener.statuses();
    ASSERT_EQ(statuses.size(), 3u);
    // The first two statuses were added before the listener connected. They are replayed in order
    // but without the context they were added with; the third arrives live and keeps it.
    EXPECT_EQ(statuses[0].context, nullptr);
    EXPECT_EQ(statuses[0].status.code, 808004u);
    EXPECT_EQ(statuses[1].status.text, "custom text");
    EXPECT_EQ(statuses[2].context, kContext);
    EXPECT_TRUE(statuses[2].status.isOk());
    EXPECT_EQ(reporter.renderStatuses().size(), 3u);

    reporter.notifyListeners(kContext); // no report yet: still announced, with reason 2
    ASSERT_EQ(listener.reports().size(), 1u);
    EXPECT_EQ(listener.reports()[0].reason, ReportListener::kAnnouncedAgain);
}

// A trace built step by step: enter A, enter B, error, leave B, and optionally the error
// dropped after that.
struct ScopeAfterError {
    explicit ScopeAfterError(bool dropped) : buffer(nullptr) {
        TraceEvent& a = buffer.beginEvent(traceTag("AAAA"));
        TraceEvent& b = buffer.beginEvent(traceTag("BBBB"));
        // B is still open here, so the error belongs inside both scopes. B is left only
        // afterwards, and A is never left.
        TraceEvent& error = buffer.pushErrorEvent(traceTag("Errr"));
        error.addInt("EC", 10005);
        buffer.endEvent(b);
        if (dropped)
            buffer.pushErrorDropped(error);
        (void)a;
    }
    ThreadTraceBuffer buffer;
};

// Blank lines are skipped, so the line counts and indexes in the tests refer to lines with
// content.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    juce::StringArray split;
    split.addLines(juce::String::fromUTF8(text.c_str()));
    for (const juce::String& line : split)
        if (line.isNotEmpty())
            lines.push_back(line.toStdString());
    return lines;
}

// Cuts out the text between the first two separators. If the separator were '|', "12|E|AAAA" would
// give first = 2 and second = 4, hence one character from index 3: "E". A line without a separator
// comes back whole, because npos + 1 wraps to 0.
std::string markerOf(const std::string& fullLine) {
    const std::size_t first = fullLine.find(kTraceDumpSeparator);
    const std::size_t second = fullLine.find(kTraceDumpSeparator, first + 1);
    return fullLine.substr(first + 1, second - first - 1);
}

TEST(TraceDump, AScopeLeftAfterAnErrorCountsAsOpenUnlessTheErrorWasDropped) {
    for (const bool dropped : {false, true}) {
        ScopeAfterError trace(dropped);
        const TraceSnapshot snapshot{{0, &trace.buffer}};
        const TraceDump dump = dumpTrace(snapshot, &trace.buffer, false);

        // Full: header, then newest first: error, B, A (the leave and drop steps write nothing).
        const auto full = linesOf(dump.full);
        ASSERT_EQ(full.size(), 4u) << dump.full;
        // Dropping the error changes two markers: its own, and that of B, which no longer counts
        // as open at the moment of a live error.
        EXPECT_EQ(markerOf(full[1]), dropped ? dump::kDroppedError : dump::kError);
        EXPECT_NE(full[1].find("Errr;EC=10005"), std::string::npos);
        EXPECT_NE(full[2].find("  BBBB"), std::string::npos); // indented by its depth
        EXPECT_EQ(markerOf(full[2]), dropped ? dump::kClosedScope : kOpenScopeMarker);
        EXPECT_EQ(markerOf(full[3]), kOpenScopeMarker);

        // The compact form omits closed scopes but keeps a dropped error. BBBB therefore
        // disappears in the dropped case, leaving three lines with the header instead of four.
        const auto compact = linesOf(dump.compact);
        const std::vector<std::string> expected =
            dropped ? std::vector<std::string>{"Errr;EC=10005", "AAAA"}
                    : std::vector<std::string>{"Errr;EC=10005", "BBBB", "AAAA"};
        ASSERT_EQ(compact.size(), expected.size() + 1) << dump.compact;
        EXPECT_EQ(std::vector<std::string>(compact.begin() + 1, compact.end()), expected);
    }
}

TEST(TraceDump, RenderParametersComeFromTheNewestFieldOfTheAskingBuffer) {
    ThreadTraceBuffer own(nullptr), other(nullptr);
    own.beginEvent(traceTag("PaCM")).addText("RP", "older");
    // Two rules are tested at once: the newer event beats PaCM's "older", and within one event the
    // field added last beats "first".
    own.beginEvent(traceTag("ReSu")).addText("RP", "first").addText("RP", "newest");
    other.beginEvent(traceTag("ReSu")).addText("RP", "another thread");
    const TraceSnapshot snapshot{{0, &own}, {5, &other}};
    EXPECT_EQ(dumpTrace(snapshot, &own, true).renderParameters, "newest");
    // The parameters stay empty when the flag is off, and also when the asking buffer is not in
    // the snapshot, even though another buffer there has an RP field.
    EXPECT_EQ(dumpTrace(snapshot, &own, false).renderParameters, "");
    EXPECT_EQ(dumpTrace(TraceSnapshot{{0, &other}}, &own, true).renderParameters, "");
}

TEST(TraceReporter, StallCodeFollowsTheInnermostOpenScope) {
    struct Case {
        std::vector<const char*> entered;
        ErrorCode code;
    };
    // Tags are listed outermost first. AMAC gives 11007 when it is innermost, but 11002 once PaCM
    // has been entered inside it.
    const Case cases[] = {
        {{"PaCM", "AMAC"}, ErrorCode{11007}},
        {{"PaCM", "AFCP"}, ErrorCode{11007}},
        {{"AMAG"}, ErrorCode{11007}},
        {{"AMAC", "PaCM"}, ErrorCode{11002}},
        {{}, ErrorCode{11002}},
    };
    for (const Case& c : cases) {
        ThreadTraceBuffer buffer(nullptr);
        for (const char* tag : c.entered)
            buffer.beginEvent(makeTag(tag));
        EXPECT_EQ(TraceReporter::stallCode(&buffer), c.code) << c.entered.size();
    }
    ThreadTraceBuffer closed(nullptr);
    closed.endEvent(closed.beginEvent(traceTag("AMAC"))); // left again: no open scope
    EXPECT_EQ(TraceReporter::stallCode(&closed), ErrorCode{11002});
    // No buffer at all is treated like a buffer without an open scope.
    EXPECT_EQ(TraceReporter::stallCode(nullptr), ErrorCode{11002});
}

TEST(TraceReporter, ReportTextCarriesTheErrorTheFactsAndTheState) {
    // The registry is a process-wide instance and this entry is not removed afterwards, so later
    // tests in the same process may meet it.
    SnapshotRegistry::instance().update(traceTag("RtSn")).addText("Zz", "snapshot value");
    TraceReporter reporter;
    ASSERT_TRUE(reportFromTracedCall(reporter, [] { failWith(10013, "PlXy"); }));
    const ReportRecord report = reporter.copyReportRecord();
    const std::string text = textOf(report.reportText);
    for (const std::string& part :
         {std::string("10013"), std::string("2147483648"), moduleSourceName(module::kRuntime),
          std::string("PlXy"), report.error.text, std::string("RtSn;Zz=snapshot value")})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_FALSE(report.error.clear);
    // No line is passed in this test; 42 comes from failWith.
    EXPECT_EQ(report.error.line, 42u);
}

// The change count rises with a set and with the withdrawal of an active summary. Publishing only
// settles what has changed so far, so the final count is 2.
TEST(ReportSummary, CountsEverySetAndWithdraw) {
    ReportSummary summary;
    EXPECT_FALSE(summary.hasChanged());
    summary.withdraw(); // not active: no change
    EXPECT_FALSE(summary.hasChanged());
    ErrorRecord error;
    error.set(ErrorCode{10005}, kNoDetail, module::kRuntime, SourceLine{1}, traceTag("PlTs"),
              ErrorText());
    summary.set(error, "PlTs\n");
    EXPECT_TRUE(summary.isActive());
    EXPECT_TRUE(summary.hasChanged());
    summary.markPublished();
    EXPECT_FALSE(summary.hasChanged());
    summary.withdraw();
    EXPECT_FALSE(summary.isActive());
    EXPECT_EQ(summary.changes, 2);
}

} // namespace
} // namespace me
