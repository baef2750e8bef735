/*
 * Tests the per-thread error state: a stack of records whose top entry holds the pending error and
 * points to its event in the trace. A report fills a clear record and writes one event; nested
 * error scopes push a record and, on closing, hand its error outward or mark it dropped.
 * FreshTrace supplies the buffer whose context currentErrorContext() returns, so it has to be
 * created before anything is reported. The last tests cover host-call checks, status records and
 * module names, which build on the same error codes and message entries.
 */
#include "runtime/errors/error_context.h"
#include "runtime/errors/error_messages.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/trace_scope.h"
#include "trace_inspect.h"

#include <gtest/gtest.h>
#include <set>
#include <stdexcept>
#include <type_traits>

namespace me {
namespace {

using test::FreshTrace;
using test::textOf;

// Error events of the trace, oldest first.
std::vector<test::Step> errorSteps(const FreshTrace& trace) {
    // Keeps only entries that are still of the error kind; drop marks and passing exceptions have
    // kinds of their own and are left out.
    std::vector<test::Step> out;
    for (const test::Step& step : trace.steps()) {
        if (step.kind == TraceEntryKind::kError)
            out.push_back(step);
    }
    return out;
}

// A report's code, module and line are distinct types: the call compiles only in their order,
// and a bare number is none of them.
template <class Code, class Module, class Line>
concept Reportable = requires(ErrorContext& errors, TraceScope& scope, Code c, Module m, Line l) {
    errors.report(c, kNoDetail, m, l, scope);
};
// The accepting case gives the refusals below their meaning: if report() changed so that no call
// fitted the concept, the negative checks alone would still pass.
static_assert(Reportable<ErrorCode, ModuleId, SourceLine>);
static_assert(!Reportable<ModuleId, ErrorCode, SourceLine>);
static_assert(!Reportable<std::uint32_t, ModuleId, SourceLine>);
static_assert(!Reportable<ErrorCode, std::uint32_t, SourceLine>);
static_assert(!Reportable<ErrorCode, ModuleId, std::uint32_t>);
// Without this, a plain integer could slip in as a line through an implicit conversion.
static_assert(!std::is_convertible_v<std::uint32_t, SourceLine>);

int countKind(const FreshTrace& trace, TraceEntryKind kind) {
    int n = 0;
    for (const test::Step& step : trace.steps())
        n += step.kind == kind ? 1 : 0;
    return n;
}

TEST(ErrorContext, FirstReportWinsAndOnlyItIsTraced) {
    FreshTrace trace;
    TraceScope scope("TeA1");
    ErrorContext& errors = currentErrorContext();
    EXPECT_EQ(&errors, &trace.buffer().errors());
    errors.report(ErrorCode{10009}, kNoDetail, module::kRuntime, SourceLine{41}, scope,
                  ErrorText().setMessage("first"));
    // A second report while one is pending is ignored completely. It changes neither the record
    // nor the trace, which is why only one error event is expected below.
    errors.report(ErrorCode{12000}, 7, module::kRuntime, SourceLine{42}, scope,
                  ErrorText().setMessage("second"));

    const ErrorRecord& top = errors.top();
    EXPECT_FALSE(errors.isClear());
    EXPECT_EQ(top.code, 10009u);
    EXPECT_EQ(top.line, 41u);
    EXPECT_EQ(top.text, "first");
    EXPECT_EQ(top.tag, traceTag("TeA1"));
    ASSERT_EQ(errorSteps(trace).size(), 1u);
    EXPECT_EQ(top.event(), errorSteps(trace)[0].event);
    EXPECT_EQ(errorSteps(trace)[0].tag, "Errr");
    // The depth is 1 because the error was reported inside the single open scope TeA1.
    EXPECT_EQ(errorSteps(trace)[0].depth, 1);
}

TEST(ErrorContext, ReportFieldsWithAndWithoutDetail) {
    // Fields are listed newest first, so ET (a time) comes first and EC last.
    struct Case {
        std::uint32_t detail;
        const char* fieldsAfterTime;
    };
    // A detail of 0 is a real value and is written as ER=0; only kNoDetail leaves the field out.
    // Details are printed in decimal, so 0x10 shows as 16.
    const Case cases[] = {
        {kNoDetail, ";EF=TeA2;EL=77;EG=%g;EC=808002"},
        {0x10, ";EF=TeA2;EL=77;EG=%g;ER=16;EC=808002"},
        {0, ";EF=TeA2;EL=77;EG=%g;ER=0;EC=808002"},
    };
    for (const Case& c : cases) {
        FreshTrace trace;
        TraceScope scope("TeA2");
        currentErrorContext().report(ErrorCode{808002}, c.detail, module::kGpuPasses,
                                     SourceLine{77}, scope);
        const std::string text = textOf(*currentErrorContext().top().event());
        std::string expected = c.fieldsAfterTime;
        // %g stands for the module's source name, which is known only at run time.
        expected.replace(expected.find("%g"), 2, moduleSourceName(module::kGpuPasses));
        ASSERT_EQ(text.rfind("Errr;ET=", 0), 0u) << text;
        // Skips the time, which differs on every run. In "Errr;ET=123;EF=TeA2" the search starts
        // at 5, just past the first semicolon, finds the next one at 11, and the comparison begins
        // there.
        EXPECT_EQ(text.substr(text.find(';', 5)), expected) << text;
    }
}

// The caller's message takes precedence over the entry's text, and a detail is appended after a
// separator. When there is no text in front of it, the detail stands alone without the separator.
TEST(ErrorRecord, MessageDetailAndSeparator) {
    const ErrorMessageEntry& entry = findErrorMessage(11001, module::kRuntime);
    const std::string entryText = errorMessageText(entry);
    ASSERT_FALSE(entryText.empty());
    // These bytes must outlive emptyMessage, which only points at them, just as emptyMessage must
    // outlive emptyEntry.
    std::vector<std::uint8_t> emptyRecord;
    appendStoredRecord(emptyRecord, 0, "", 0);
    const StoredMessage emptyMessage{emptyRecord.data(), emptyRecord.size()};
    const ErrorMessageEntry emptyEntry{1, 1, 7, 2, &emptyMessage, 1};

    const std::string sep(kDetailSeparator);
    struct Case {
        // Holds a reference, so both entries have to stay alive while the cases run.
        const ErrorMessageEntry& entry;
        ErrorText text;
        std::string expected;
    };
    const Case cases[] = {
        {entry, ErrorText().setMessage("msg").setDetail("det"), "msg" + sep + "det"},
        {entry, ErrorText().setMessage("msg"), "msg"},
        {entry, ErrorText().setDetail("det"), entryText + sep + "det"},
        {entry, ErrorText(), entryText},
        {emptyEntry, ErrorText().setDetail("det"), "det"},
        {emptyEntry, ErrorText(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composeErrorText(c.text, c.entry), c.expected);

    ErrorRecord record;
    record.set(ErrorCode{11001}, 3, module::kRuntime, SourceLine{1}, traceTag("TeA3"),
               ErrorText().setDetail("det"));
    EXPECT_FALSE(record.clear);
    EXPECT_EQ(record.detail, 3u);
    // Compares addresses: the record refers to the shared table entry instead of holding a copy of
    // it.
    EXPECT_EQ(record.message, &entry);
    EXPECT_EQ(record.text, entryText + sep + "det");
}

TEST(ErrorRecord, ClearStateAndCopiesHoldNoEvent) {
    FreshTrace trace;
    TraceScope scope("TeA4");
    const ErrorRecord clear;
    EXPECT_TRUE(clear.clear);
    EXPECT_EQ(clear.detail, kNoDetail);
    EXPECT_EQ(clear.tag, traceTag("Unkn"));
    EXPECT_EQ(clear.message, &defaultErrorMessageEntry());

    currentErrorContext().report(ErrorCode{10002}, kNoDetail, module::kRuntime, SourceLine{5},
                                 scope);
    // A copy takes the values but not the event pointer, so a record kept after its trace buffer
    // has gone does not point into it.
    const ErrorRecord copy = currentErrorContext().top();
    EXPECT_NE(currentErrorContext().top().event(), nullptr);
    EXPECT_EQ(copy.event(), nullptr);
    EXPECT_EQ(copy.code, 10002u);
    ErrorRecord assigned;
    // Assignment is tested apart from copy construction because each needs its own handling to
    // leave the event behind.
    assigned = currentErrorContext().top();
    EXPECT_EQ(assigned.event(), nullptr);
    EXPECT_EQ(assigned.line, 5u);
}

TEST(ErrorScope, PropagatesIntoAClearOuterRecord) {
    FreshTrace trace;
    TraceScope scope("TeB1");
    {
        // Pushes a second, clear record on top of the stack, so the report below lands there and
        // the outer record stays clear until the scope closes.
        ErrorScope nested(PendingError::kPropagate);
        EXPECT_EQ(currentErrorContext().size(), 2u);
        currentErrorContext().report(ErrorCode{808003}, kNoDetail, module::kGpuPasses,
                                     SourceLine{128}, scope);
    }
    const ErrorRecord& outer = currentErrorContext().top();
    ASSERT_EQ(currentErrorContext().size(), 1u);
    EXPECT_EQ(outer.code, 808003u);
    EXPECT_EQ(outer.line, 128u);
    EXPECT_EQ(outer.tag, traceTag("TeB1"));
    ASSERT_EQ(errorSteps(trace).size(), 1u);
    // Unlike a copied record, a propagated one keeps its event. The error moves outward without a
    // second event and without a drop mark.
    EXPECT_EQ(outer.event(), errorSteps(trace)[0].event);
    EXPECT_EQ(countKind(trace, TraceEntryKind::kErrorDropped), 0);
}

// Propagation needs a clear outer record. Here 10017 is already pending, so the inner 10009 is
// dropped although the scope asked to propagate it.
TEST(ErrorScope, OuterErrorStaysAndTheInnerOneIsDropped) {
    FreshTrace trace;
    TraceScope scope("TeB2");
    currentErrorContext().report(ErrorCode{10017}, kNoDetail, module::kRuntime, SourceLine{1},
                                 scope);
    const TraceEvent* outerEvent = currentErrorContext().top().event();
    const TraceEvent* innerEvent = nullptr;
    {
        ErrorScope nested(PendingError::kPropagate);
        currentErrorContext().report(ErrorCode{10009}, kNoDetail, module::kRuntime, SourceLine{2},
                                     scope);
        // Remembered now because the nested record is gone once the scope closes; the drop mark
        // must refer to this very event.
        innerEvent = currentErrorContext().top().event();
    }
    EXPECT_EQ(currentErrorContext().top().code, 10017u);
    EXPECT_EQ(currentErrorContext().top().event(), outerEvent);
    const std::vector<test::Step> steps = trace.steps();
    ASSERT_EQ(steps.back().kind, TraceEntryKind::kErrorDropped);
    EXPECT_EQ(steps.back().event, innerEvent);
    // The drop mark is recorded at depth 0 even though TeB2 is still open.
    EXPECT_EQ(steps.back().depth, 0);
}

TEST(ErrorScope, NonPropagatingScopeDropsItsError) {
    FreshTrace trace;
    TraceScope scope("TeB3");
    {
        ErrorScope nested(PendingError::kDrop);
        currentErrorContext().report(ErrorCode{10009}, kNoDetail, module::kRuntime, SourceLine{2},
                                     scope);
    }
    // The outer record being clear here is also what allows the second half of the test to
    // propagate its error.
    EXPECT_TRUE(currentErrorContext().isClear());
    EXPECT_EQ(trace.steps().back().kind, TraceEntryKind::kErrorDropped);

    // setOnClose changes the decision while the guard lives.
    {
        ErrorScope nested(PendingError::kDrop);
        nested.setOnClose(PendingError::kPropagate);
        currentErrorContext().report(ErrorCode{10005}, kNoDetail, module::kRuntime, SourceLine{3},
                                     scope);
    }
    EXPECT_EQ(currentErrorContext().top().code, 10005u);
}

// The base record can never be popped, so the stack always has a top. Neither call may add a step
// to the trace, since there is no error to drop.
TEST(ErrorContext, PopOfTheBaseAndClearOfAClearRecordChangeNothing) {
    FreshTrace trace;
    const std::size_t before = trace.steps().size();
    currentErrorContext().pop(PendingError::kPropagate);
    currentErrorContext().clear();
    EXPECT_EQ(currentErrorContext().size(), 1u);
    EXPECT_EQ(trace.steps().size(), before);
}

TEST(ErrorContext, ClearMarksTheErrorDroppedAndResets) {
    FreshTrace trace;
    TraceScope scope("TeB4");
    currentErrorContext().report(ErrorCode{10013}, kNoDetail, module::kRuntime, SourceLine{9},
                                 scope);
    // Saved before clear() resets the record, to check that the drop mark names the right event.
    const TraceEvent* event = currentErrorContext().top().event();
    currentErrorContext().clear();
    EXPECT_TRUE(currentErrorContext().isClear());
    EXPECT_EQ(currentErrorContext().top().code, 0u);
    EXPECT_EQ(trace.steps().back().kind, TraceEntryKind::kErrorDropped);
    EXPECT_EQ(trace.steps().back().event, event);
}

// Leaves two scopes by exception. Unwinding destroys b before a, so TeC2 is the first of the two
// to see the exception pass.
void throwThroughScopes() {
    TraceScope a("TeC1");
    TraceScope b("TeC2");
    throw std::runtime_error("boom");
}

TEST(ErrorContext, CrashReportReusesTheOldestExceptionPassingEntry) {
    FreshTrace trace;
    try {
        throwThroughScopes();
    } catch (const std::exception&) {
    }
    ASSERT_EQ(countKind(trace, TraceEntryKind::kExceptionPassing), 2);
    // Copied before the crash is reported, because the report rewrites this entry in place. The
    // oldest entry is the one nearest to where the exception was thrown.
    const test::Step oldest = [&] {
        for (const test::Step& s : trace.steps()) {
            if (s.kind == TraceEntryKind::kExceptionPassing)
                return s;
        }
        return test::Step{};
    }();
    currentErrorContext().reportCrash(CrashKind::kCrash, ErrorCode{11000}, "info text");

    const ErrorRecord& top = currentErrorContext().top();
    EXPECT_EQ(top.code, 11000u);
    EXPECT_EQ(top.module, module::kRuntime);
    EXPECT_EQ(top.line, 0u);
    EXPECT_EQ(top.tag, traceTag("Crsh"));
    // The crash takes over the existing event: its kind becomes kError, so one of the two passing
    // entries remains and no new event is added.
    EXPECT_EQ(top.event(), oldest.event);
    EXPECT_EQ(top.event()->kind(), TraceEventKind::kError);
    EXPECT_EQ(countKind(trace, TraceEntryKind::kExceptionPassing), 1);
    EXPECT_EQ(errorSteps(trace).size(), 1u);
    EXPECT_EQ(errorSteps(trace)[0].tag, "Crsh");
    const std::string text = textOf(*top.event());
    // Fields are listed newest first, so the info text, added after the code, comes before it.
    EXPECT_NE(text.find(";CI=info text;EC=11000"), std::string::npos) << text;
}

TEST(ErrorContext, CrashReportWithoutExceptionEntryPushesANewEvent) {
    FreshTrace trace;
    // With no passing exception to take over, a new event is pushed. The crash kind picks its tag:
    // kException gives Excp, kCrash gives Crsh.
    currentErrorContext().reportCrash(CrashKind::kException, ErrorCode{11001}, "x");
    ASSERT_EQ(errorSteps(trace).size(), 1u);
    EXPECT_EQ(errorSteps(trace)[0].tag, "Excp");
    EXPECT_EQ(currentErrorContext().top().tag, traceTag("Excp"));
    // An error already pending wins over a later crash.
    currentErrorContext().reportCrash(CrashKind::kCrash, ErrorCode{11000}, "y");
    EXPECT_EQ(currentErrorContext().top().code, 11001u);
    EXPECT_EQ(errorSteps(trace).size(), 1u);
}

TEST(ErrorContext, SetErrorOverwritesAndAddsNoFields) {
    FreshTrace trace;
    TraceScope scope("TeD1");
    currentErrorContext().report(ErrorCode{10002}, kNoDetail, module::kRuntime, SourceLine{1},
                                 scope);
    // Unlike report(), setError() replaces an error that is already pending. The record's tag and
    // the event's tag are separate arguments, so the event reads Stal while the record is given
    // Unkn.
    TraceEvent* event =
        currentErrorContext().setError(ErrorCode{11002}, kNoDetail, module::kRuntime, SourceLine{0},
                                       traceTag("Unkn"), ErrorText(), traceTag("Stal"), false);
    EXPECT_EQ(currentErrorContext().top().code, 11002u);
    EXPECT_EQ(currentErrorContext().top().event(), event);
    // The text is the bare tag: with false as the last argument, no time, code or line fields are
    // attached.
    EXPECT_EQ(textOf(*event), "Stal");
}

TEST(CheckHostCall, SkipsWhilePendingAndReportsFailures) {
    FreshTrace trace;
    TraceScope scope("TeE1");
    // Counts how often the wrapped call really runs, which the return value alone cannot show.
    int calls = 0;
    EXPECT_TRUE(
        checkHostCall([&] { return ++calls, 0; }, module::kHostCalls, SourceLine{10}, scope));
    EXPECT_FALSE(
        checkHostCall([&] { return ++calls, -7; }, module::kHostCalls, SourceLine{11}, scope));
    // The failing result itself becomes the code, stored unsigned: -7 turns into 4294967289.
    EXPECT_EQ(currentErrorContext().top().code, static_cast<std::uint32_t>(-7));
    EXPECT_EQ(currentErrorContext().top().module, module::kHostCalls);
    EXPECT_EQ(currentErrorContext().top().line, 11u);
    // This call would have succeeded, but an error is pending, so it is not made at all and counts
    // as failed. The counter therefore stays at 2.
    EXPECT_FALSE(
        checkHostCall([&] { return ++calls, 0; }, module::kHostCalls, SourceLine{12}, scope));
    EXPECT_EQ(calls, 2);
}

TEST(StatusRecord, SetTakesTheEntryTextUnlessGivenOne) {
    StatusRecord status;
    EXPECT_TRUE(status.isOk());
    EXPECT_EQ(status.message, &defaultErrorMessageEntry());
    status.set(ErrorCode{808004}, module::kGpuPasses);
    EXPECT_FALSE(status.isOk());
    // The entry is compared by address, so the status must refer to the one found for this code
    // and module together.
    EXPECT_EQ(status.message, &findErrorMessage(808004, module::kGpuPasses));
    EXPECT_EQ(status.text, errorMessageText(*status.message));
    // A status may be set again without a reset, in contrast to report(), where the first error
    // wins. A text that is passed in takes the place of the entry's own.
    status.set(ErrorCode{71017}, module::kHostServices, std::string("placed"));
    EXPECT_EQ(status.text, "placed");
    status.reset();
    EXPECT_TRUE(status.isOk());
    EXPECT_EQ(status.code, 0u);
}

TEST(ModuleSourceName, EveryModuleHasItsOwnNameAndOthersShareOne) {
    // A hand-kept list: a module added elsewhere is not tested for a distinct name until its id is
    // entered here.
    const std::uint32_t ids[] = {10, 30, 40, 50, 100, 101, 110, 120, 200, 210, 211, 212, 213};
    std::set<std::string> names;
    for (std::uint32_t id : ids) {
        const std::string name = moduleSourceName(ModuleId{id});
        EXPECT_FALSE(name.empty()) << id;
        names.insert(name);
    }
    // A set drops duplicates, so its size matches the number of ids only if no two modules share a
    // name.
    EXPECT_EQ(names.size(), std::size(ids));
    // 0 and 7 are not in the list above and get one common name, which must also differ from the
    // name of every listed module.
    EXPECT_EQ(moduleSourceName(ModuleId{0}), moduleSourceName(ModuleId{7}));
    EXPECT_EQ(names.count(moduleSourceName(ModuleId{0})), 0u);
}

} // namespace
} // namespace me
