#include "call_contexts.h"
#include "error_capture.h"
#include "host/service_registry.h"
#include "runtime/trace/trace_scope.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;
using test::pendingErrorCode;

// Pending errors live outside the host object, so they are cleared on both sides of each test;
// otherwise one test's report could mask another's.
class ServiceRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { clearPendingError(); }
    void TearDown() override { clearPendingError(); }
    Host host;
};

TEST_F(ServiceRegistryTest, AcquiresOnceAndReleasesOnceInAscendingIdOrder) {
    host.clearCalls();
    {
        ServiceRegistry registry(host.basicTable());
        EXPECT_NE(registry.get(abi::service::kMessages), nullptr);
        EXPECT_NE(registry.get(abi::service::kAppInfo), nullptr);
        // A repeated request is answered from the registry: the log below shows 7 acquired once.
        EXPECT_NE(registry.get(abi::service::kMessages), nullptr);
        EXPECT_NE(registry.get(abi::service::kGpu), nullptr);
    }
    const auto& log = host.lastCallOutside();
    EXPECT_EQ(log.acquiredIds(), (std::vector<std::uint32_t>{7, 4, 0}));
    EXPECT_EQ(log.releasedIds(), (std::vector<std::uint32_t>{0, 4, 7}));
    EXPECT_TRUE(log.balanced());
    EXPECT_EQ(pendingErrorCode(), 0u);
}

TEST_F(ServiceRegistryTest, RefusedServiceIsReportedRetriedAndNeverReleased) {
    host.refuse(abi::service::kMessages.id);
    {
        ServiceRegistry registry(host.basicTable());
        EXPECT_EQ(registry.get(abi::service::kMessages), nullptr);
        EXPECT_EQ(pendingErrorCode(), 70007u);
        EXPECT_EQ(currentErrorContext().top().module, module::kHostServices);
        EXPECT_EQ(currentErrorContext().top().tag, traceTag("AESG"));
        // The refusal is not remembered: once the host accepts again, the same registry obtains
        // the service, even though error 70007 is still pending.
        host.refuse(abi::service::kMessages.id, false);
        EXPECT_NE(registry.get(abi::service::kMessages), nullptr); // retried
    }
    const auto& log = host.lastCallOutside();
    EXPECT_EQ(log.refusedIds(), std::vector<std::uint32_t>{7});
    // One release for the one successful acquisition; the refused attempt adds none.
    EXPECT_EQ(log.releasedIds(), std::vector<std::uint32_t>{7});
}

TEST_F(ServiceRegistryTest, NoBasicTableGives71011) {
    ServiceRegistry registry(nullptr);
    EXPECT_EQ(registry.get(abi::service::kGpu), nullptr);
    EXPECT_EQ(pendingErrorCode(), 71011u);
    EXPECT_EQ(currentErrorContext().top().tag, traceTag("AESG"));
}

TEST_F(ServiceRegistryTest, PendingErrorDoesNotStopAcquisitionButWinsTheReport) {
    TraceScope scope("Test");
    currentErrorContext().report(ErrorCode{1234}, kNoDetail, module::kRuntime, SourceLine::here(),
                                 scope);
    host.refuse(abi::service::kNodes.id);
    ServiceRegistry registry(host.basicTable());
    EXPECT_NE(registry.get(abi::service::kGpu), nullptr);
    // The refusal yields null as usual, but the first error, 1234, stays the pending one.
    EXPECT_EQ(registry.get(abi::service::kNodes), nullptr);
    EXPECT_EQ(pendingErrorCode(), 1234u);
}

TEST_F(ServiceRegistryTest, ContextsReachTheirBasicTable) {
    CallContext internal;
    EXPECT_FALSE(internal.services().hasBasicTable());
    const auto callback = test::callbackContext(host);
    EXPECT_EQ(callback->services().basicTable(), host.basicTable());
    // The pointer is made up and must not be dereferenced. It is non-null, so the null results
    // below show that this command does not expose it through either accessor.
    const auto command = test::commandContext(host, abi::command::kUpdateParamUi,
                                              {.extra = reinterpret_cast<void*>(0x1)});
    EXPECT_EQ(command->services().basicTable(), host.basicTable());
    EXPECT_EQ(command->kind(), CallContext::kCommand);
    EXPECT_EQ(command->changedParamExtra(), nullptr);
    EXPECT_EQ(command->eventExtra(), nullptr);
    EXPECT_EQ(CallContext(11, nullptr, nullptr, nullptr, nullptr, nullptr).kind(),
              CallContext::kCommandRender);

    callback->raiseOutputFlag(); // no output record in a callback: nothing happens
    command->raiseOutputFlag();
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kFlags), 0x20000u);
}

TEST_F(ServiceRegistryTest, NodeCallsTolerateTheCallersCodesAndLeaveNoFailedHandle) {
    // Writes 9 even when it fails, so the handle's validity has to follow the returned code and
    // not the output value.
    host.program<abi::slot::NodeOutput>([](std::uint32_t node, std::uint32_t, std::uint32_t* out) {
        *out = 9;
        return node == 1 ? 0 : abi::result::kHostNoValue;
    });
    abi::HostTable nodes = host.table(abi::service::kNodes.id);
    TraceScope scope("ANON");
    const ToleratedCodes tolerated = {abi::result::kHostNotFound, abi::result::kHostNoValue};
    HostHandle handle;
    EXPECT_EQ(nodeAccessCall<abi::slot::NodeOutput>(nodes, handle, tolerated, SourceLine::here(),
                                                    scope, 1u, 0u),
              NodeCallResult::kOk);
    EXPECT_TRUE(handle.valid);
    EXPECT_EQ(handle.handle, 9u);
    // Node 2 returns a code on the caller's list: the handle is invalidated, but no error becomes
    // pending.
    EXPECT_EQ(nodeAccessCall<abi::slot::NodeOutput>(nodes, handle, tolerated, SourceLine::here(),
                                                    scope, 2u, 0u),
              NodeCallResult::kTolerated);
    EXPECT_FALSE(handle.valid);
    EXPECT_EQ(pendingErrorCode(), 0u);

    // With an empty list the same code is a failure and is reported.
    EXPECT_EQ(
        nodeAccessCall<abi::slot::NodeOutput>(nodes, handle, {}, SourceLine::here(), scope, 2u, 0u),
        NodeCallResult::kFailed);
    EXPECT_EQ(pendingErrorCode(), std::uint32_t(abi::result::kHostNoValue));
    EXPECT_EQ(currentErrorContext().top().module, module::kHostCalls);
    // While an error is pending the host is not called at all.
    const std::size_t calls = host.lastCallOutside().slotCalls(5, 13);
    // Node 1 would succeed, so an unchanged call count shows that the pending error alone stopped
    // the call.
    EXPECT_EQ(nodeAccessCall<abi::slot::NodeOutput>(nodes, handle, tolerated, SourceLine::here(),
                                                    scope, 1u, 0u),
              NodeCallResult::kFailed);
    EXPECT_EQ(host.lastCallOutside().slotCalls(5, 13), calls);
}

} // namespace
} // namespace me
