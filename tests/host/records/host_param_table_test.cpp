/*
 * Checks how parameter values travel between the plug-in and the host. In a command, the parameter
 * table reads the host's record array, collects the plug-in's changes and sends them in
 * applyChanges. In a callback, the parameter cache asks the host for the values when ensureLoaded
 * is called. The paramBool, paramChoice, paramInt and paramFloat readers serve both and answer the
 * caller's default where no value may be read. Both paths stop at the declared layout, even if the
 * host offers more.
 */
#include "call_contexts.h"
#include "error_capture.h"
#include "host/records/param_values.h"
#include "runtime/trace/trace_scope.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <utility>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;
using test::pendingErrorCode;

// Stores the value as a 32-bit integer, which suits checkboxes and choices; the fixture's
// constructor stores the float parameter's double itself.
void setRecord(ParamBytes& record, std::int32_t type, std::int32_t value) {
    abi::store<std::int32_t>(record.data(), abi::param::kType, type);
    abi::store<std::int32_t>(record.data(), abi::param::kValue, value);
}

// Records 1 to 3 hold a checkbox that is on, choice 3 and the number 2.5. The pending error is
// cleared at both ends because some tests leave one behind on purpose.
class ParamTableTest : public ::testing::Test {
protected:
    ParamTableTest() {
        host.params().resize(4);
        setRecord(host.params()[1], abi::param::kTypeCheckbox, 1);
        setRecord(host.params()[2], abi::param::kTypeChoice, 3);
        abi::store<std::int32_t>(host.params()[3].data(), abi::param::kType,
                                 abi::param::kTypeFloat);
        abi::store<double>(host.params()[3].data(), abi::param::kValue, 2.5);
        clearPendingError();
    }
    ~ParamTableTest() override { clearPendingError(); }

    std::unique_ptr<CallContext> context(std::uint32_t command, void* extra = nullptr) {
        return test::paramCommandContext(host, command, extra);
    }
    Host host;
};

TEST_F(ParamTableTest, CommandReadsAreOneBasedChoicesAndFallBackToDefaults) {
    auto ctx = context(14);
    EXPECT_TRUE(paramBool(*ctx, 1, false));
    // The host counts choices from 1 and the plug-in from 0, so 3 reads as 2.
    EXPECT_EQ(paramChoice(*ctx, 2, 3, 0), 2);
    EXPECT_EQ(paramChoice(*ctx, 2, 2, 0), 1); // host value beyond the count is clamped
    EXPECT_FLOAT_EQ(paramFloat(*ctx, 3, 0), 2.5f);
    // 2.5 is rounded to 3; truncation would give 2.
    EXPECT_EQ(paramInt(*ctx, 3, 0), 3);
    EXPECT_EQ(paramInt(*ctx, -1, 7), 7);
    // A host value below 1 gives the first choice, 0, and not the default, which is 1 here.
    setRecord(host.params()[2], abi::param::kTypeChoice, 0);
    EXPECT_EQ(paramChoice(*ctx, 2, 3, 1), 0);

    const auto noArray = test::commandContext(host, 14);
    EXPECT_TRUE(paramBool(*noArray, 1, true));
    EXPECT_EQ(paramChoice(*noArray, 2, 3, 1), 1);
}

TEST_F(ParamTableTest, OnlyDeclaredNonNullEntriesOfTheHostsArrayAreRecords) {
    void** array = host.paramArray(); // four records
    array[2] = nullptr;
    std::int32_t changed = 1;
    const auto ctx = test::commandContext(host, abi::command::kParamChanged,
                                          {.params = array, .extra = &changed});
    HostParamTable& table = ctx->paramTable();
    // The layout declared three entries: record 3 is past what the plug-in may read.
    ctx->declareParamLayout(3);
    const std::pair<std::int32_t, bool> cases[] = {
        {0, true}, {1, true}, {2, false}, {3, false}, {4, false}, {-1, false}, {INT32_MAX, false}};
    // Record 0 is readable like record 1. Entry 2 is null, and 3 lies past the declared three
    // although the host's array does hold it.
    for (const auto& [index, present] : cases) {
        EXPECT_EQ(table.record(index).valid(), present) << index;
        EXPECT_EQ(table.writableRecord(index) != nullptr, present) << index;
    }
    EXPECT_FLOAT_EQ(paramFloat(*ctx, 3, 7.0f), 7.0f);
    // A change to a record outside the layout is dropped, so applyChanges has nothing to send.
    setParamFloat(*ctx, 3, 1.0);
    table.applyChanges(*ctx);
    EXPECT_TRUE(host.writes().empty());

    // Before any layout is declared no record of the array is read.
    const auto undeclared = test::commandContext(host, 14, {.params = array});
    // The host's checkbox is on, so false can come from the default alone.
    EXPECT_FALSE(paramBool(*undeclared, 1, false));
}

TEST_F(ParamTableTest, OnlyRealChangesAreWrittenBackAndOnlyWhenWritable) {
    std::int32_t changed = 1;
    {
        auto ctx = context(abi::command::kParamChanged, &changed);
        setParamBool(*ctx, 1, true);          // same value: not sent
        // NaN differs even from itself, so comparing the old value with the new one cannot find it
        // unchanged.
        setParamFloat(*ctx, 3, std::nan("")); // NaN: always sent
        ctx->paramTable().applyChanges(*ctx);
    }
    ASSERT_EQ(host.writes().size(), 1u);
    EXPECT_EQ(host.writes()[0].first, 3);
    EXPECT_EQ(abi::load<std::int32_t>(host.writes()[0].second.data(), 0) & 1, 1);
    {
        auto render = context(abi::command::kRender);
        setParamBool(*render, 1, false);
        // A render command may not write parameters: the change is dropped and the count below
        // stays at 1.
        render->paramTable().applyChanges(*render);
    }
    EXPECT_EQ(host.writes().size(), 1u);
}

TEST_F(ParamTableTest, CheckoutsAreCheckedInOnceEvenWhileAnErrorIsPending) {
    {
        auto ctx = context(11);
        ASSERT_NE(ctx->paramTable().checkoutRecord(1), nullptr);
        // The second request is served by the checkout already held, which is why the host counts
        // one.
        ASSERT_NE(ctx->paramTable().checkoutRecord(1), nullptr);
        TraceScope scope("Test");
        currentErrorContext().report(ErrorCode{99}, kNoDetail, module::kRuntime, SourceLine::here(),
                                     scope);
        EXPECT_EQ(ctx->paramTable().checkoutRecord(2), nullptr); // skipped, nothing left behind
        ctx->paramTable().applyChanges(*ctx);
    }
    // Both counts are read after the context is gone, so a second check-in at its end would show
    // up as 2.
    EXPECT_EQ(host.checkouts(), 1);
    EXPECT_EQ(host.checkins(), 1);
}

TEST_F(ParamTableTest, RefusedCheckoutIsReportedAndLeavesNothing) {
    host.program<abi::slot::CheckoutParam>(
        [](void*, std::int32_t, std::int32_t, std::int32_t, std::uint32_t, void*) { return -7; });
    auto ctx = context(11);
    EXPECT_EQ(ctx->paramTable().checkoutRecord(1), nullptr);
    // The host's own result becomes the error code, converted to unsigned.
    EXPECT_EQ(pendingErrorCode(), std::uint32_t(-7));
    EXPECT_EQ(currentErrorContext().top().module, module::kHostWriteBack);
    EXPECT_EQ(currentErrorContext().top().tag, traceTag("ACCO"));
    ctx->paramTable().applyChanges(*ctx);
    EXPECT_EQ(host.checkins(), 0);
}

TEST_F(ParamTableTest, SetupHandsOverNewRecordsInOrderAndTheyStayValid) {
    {
        auto ctx = context(abi::command::kParamSetup);
        HostParamRecord& first = ctx->paramTable().addRecord(
            abi::param::kTypeGroupStart, ParamKey(1, "Group", 10), 0x80, "Group");
        for (int i = 0; i < 100; ++i)
            ctx->paramTable().addRecord(abi::param::kTypeCheckbox, ParamKey(i + 2, "c", 13), 0x103,
                                        std::string(40, 'x'));
        // The reference is used after 100 further additions, so adding a record must not move the
        // earlier ones.
        first.set<std::uint32_t>(abi::param::kUiFlags, 0x20); // still the first record
        ctx->paramTable().applyChanges(*ctx);
    }
    ASSERT_EQ(host.addedRecords().size(), 101u);
    const auto& first = host.addedRecords()[0];
    EXPECT_EQ(abi::load<std::int32_t>(first.data(), abi::param::kType), 13);
    EXPECT_EQ(abi::load<std::uint32_t>(first.data(), abi::param::kUiFlags), 0x20u);
    // The flags given to addRecord are translated, not copied: 0x80 arrives as 0x42. For the
    // checkbox below, 0x103 becomes UI flags 0x220 and flags 0.
    EXPECT_EQ(abi::load<std::uint32_t>(first.data(), abi::param::kFlags), 0x42u);
    const auto& box = host.addedRecords()[1];
    EXPECT_EQ(abi::load<std::uint32_t>(box.data(), abi::param::kUiFlags), 0x220u);
    EXPECT_EQ(abi::load<std::uint32_t>(box.data(), abi::param::kFlags), 0x0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(box.data() + abi::param::kName)),
              std::string(31, 'x'));
}

TEST_F(ParamTableTest, CallbackReadsUseTheHostValuesAndAnswerDefaultsPastTheCount) {
    storeSharedReferenceData(host.effectReference().data());
    const auto ctx = test::paramCallbackContext(host);
    ASSERT_TRUE(ctx->paramCache().ensureLoaded(*ctx));
    EXPECT_TRUE(paramBool(*ctx, 1, false));
    EXPECT_EQ(paramChoice(*ctx, 2, 3, 0), 2);
    EXPECT_FLOAT_EQ(paramFloat(*ctx, 3, 0), 2.5f);
    EXPECT_FLOAT_EQ(paramFloat(*ctx, 9, 4.0f), 4.0f);
    // Pairs with the store at the top of the test; after this one release the same reference finds
    // no data.
    releaseSharedReferenceData(host.effectReference().data());
    EXPECT_EQ(sharedReferenceData(host.effectReference().data()), nullptr);
}

TEST_F(ParamTableTest, AHostCountBeyondTheDeclaredLayoutIsReadOnlyThatFar) {
    using Value = abi::slot::ParamValue;
    // Sized by the host's count, the largest would ask for 88 GB.
    for (const std::int32_t hostCount : {INT32_MAX, 10}) {
        host.program<abi::slot::ParamCount>([hostCount](void*, std::int32_t* count) {
            *count = hostCount;
            return 0;
        });
        // Forgets the calls of the previous pass, since the count below is for one load.
        host.clearCalls();
        const auto ctx = test::paramCallbackContext(host);
        ASSERT_TRUE(ctx->paramCache().ensureLoaded(*ctx)) << hostCount;
        EXPECT_EQ(ctx->paramCache().entries().size(), host.params().size()) << hostCount;
        EXPECT_EQ(host.lastCallOutside().slotCalls(Value::table, Value::index),
                  host.params().size() - 1)
            << hostCount;
        EXPECT_FLOAT_EQ(paramFloat(*ctx, 3, 0), 2.5f) << hostCount;
        // Index 4 is the first past the layout. Both host counts cover it, yet the default is
        // answered.
        EXPECT_FLOAT_EQ(paramFloat(*ctx, 4, 7.0f), 7.0f) << hostCount;
    }
    // Before a layout is declared no value is asked for.
    host.clearCalls();
    const auto undeclared = test::callbackContext(host);
    // Having no layout is not a failure: the load succeeds with nothing in it, and reads give
    // defaults.
    EXPECT_TRUE(undeclared->paramCache().ensureLoaded(*undeclared));
    EXPECT_EQ(host.lastCallOutside().slotCalls(Value::table, Value::index), 0u);
    EXPECT_FALSE(paramBool(*undeclared, 1, false)); // the host holds true
}

TEST_F(ParamTableTest, NegativeHostCountIsNotValid) {
    host.program<abi::slot::ParamCount>([](void*, std::int32_t* count) {
        *count = -3;
        return 0;
    });
    const auto ctx = test::callbackContext(host);
    // A negative count fails the load, unlike the undeclared layout in the test above, which loads
    // with no values.
    EXPECT_FALSE(ctx->paramCache().ensureLoaded(*ctx));
    EXPECT_TRUE(paramBool(*ctx, 1, true));
}

} // namespace
} // namespace me
