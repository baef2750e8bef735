#include "host/call_context.h"
#include "host/host_report.h"
#include "host/service_registry.h"
#include "host_standin.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using namespace me::standin;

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
        EXPECT_NE(registry.get(abi::service::kMessages), nullptr);
        EXPECT_NE(registry.get(abi::service::kGpu), nullptr);
    }
    const auto& log = host.lastCallOutside();
    EXPECT_EQ(log.acquiredIds(), (std::vector<std::uint32_t>{7, 4, 0}));
    EXPECT_EQ(log.releasedIds(), (std::vector<std::uint32_t>{0, 4, 7}));
    EXPECT_TRUE(log.balanced());
    EXPECT_EQ(pendingErrorCode(), 0);
}

TEST_F(ServiceRegistryTest, RefusedServiceIsReportedRetriedAndNeverReleased) {
    host.refuse(abi::service::kMessages.id);
    {
        ServiceRegistry registry(host.basicTable());
        EXPECT_EQ(registry.get(abi::service::kMessages), nullptr);
        EXPECT_EQ(pendingErrorCode(), 70007);
        host.refuse(abi::service::kMessages.id, false);
        EXPECT_NE(registry.get(abi::service::kMessages), nullptr); // retried
    }
    const auto& log = host.lastCallOutside();
    EXPECT_EQ(log.refusedIds(), std::vector<std::uint32_t>{7});
    EXPECT_EQ(log.releasedIds(), std::vector<std::uint32_t>{7});
}

TEST_F(ServiceRegistryTest, NoBasicTableGives71011) {
    ServiceRegistry registry(nullptr);
    EXPECT_EQ(registry.get(abi::service::kGpu), nullptr);
    EXPECT_EQ(pendingErrorCode(), 71011);
}

TEST_F(ServiceRegistryTest, PendingErrorDoesNotStopAcquisitionButWinsTheReport) {
    reportError(1234, kNoDetail, kModulePlugin, 1);
    host.refuse(abi::service::kNodes.id);
    ServiceRegistry registry(host.basicTable());
    EXPECT_NE(registry.get(abi::service::kGpu), nullptr);
    EXPECT_EQ(registry.get(abi::service::kNodes), nullptr);
    EXPECT_EQ(pendingErrorCode(), 1234);
}

TEST_F(ServiceRegistryTest, ContextsReachTheirBasicTable) {
    CallContext internal;
    EXPECT_FALSE(internal.services().hasBasicTable());
    CallContext callback(false, host.effectReference().data());
    EXPECT_EQ(callback.services().basicTable(), host.basicTable());
    CallContext command(14, host.inputRecord().data(), host.outputRecord().data(), nullptr, nullptr,
                        reinterpret_cast<void*>(0x1));
    EXPECT_EQ(command.services().basicTable(), host.basicTable());
    EXPECT_EQ(command.kind(), CallContext::kCommand);
    EXPECT_EQ(command.changedParamExtra(), nullptr);
    EXPECT_EQ(command.eventExtra(), nullptr);
    EXPECT_EQ(CallContext(11, nullptr, nullptr, nullptr, nullptr, nullptr).kind(),
              CallContext::kCommandRender);

    callback.raiseOutputFlag(); // no output record in a callback: nothing happens
    command.raiseOutputFlag();
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kFlags), 0x20000u);
}

TEST_F(ServiceRegistryTest, NodeCallsTolerateOnlyTheNotFoundCodes) {
    EXPECT_EQ(classifyNodeResult(abi::result::kHostNoValue, 5, true), NodeCallResult::kTolerated);
    EXPECT_EQ(pendingErrorCode(), 0);
    EXPECT_EQ(classifyNodeResult(abi::result::kHostNoValue, 5, false), NodeCallResult::kFailed);
    EXPECT_EQ(pendingErrorCode(), abi::result::kHostNoValue);
    EXPECT_EQ(classifyNodeResult(3, 5, false), NodeCallResult::kOk);
}

} // namespace
} // namespace me
