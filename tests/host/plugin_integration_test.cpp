// Drives the built plug-in library through the host stand-in, as the host would.

#include "host_standin.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using namespace me::standin;

// A fresh copy of the plug-in for each test, in its load-time state.
PluginEntries pluginEntries() {
    const LoadedPlugin plugin = loadPluginCopy(test::pluginLibraryPath().string());
    EXPECT_EQ(plugin.error, "");
    return plugin.entries;
}

TEST(PluginIntegration, CallbackTableOnlyAtStartup) {
    Host host(pluginEntries());
    abi::HostFn table[5] = {};
    unsigned char info[abi::callback_info::kSize];
    std::fill(std::begin(info), std::end(info), 0xAB);

    EXPECT_EQ(host.getCallbackTable(0, table, info), 0);
    for (abi::HostFn fn : table)
        EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(info[0], 0xAB);

    EXPECT_EQ(host.getCallbackTable(1, table, info), 0);
    for (abi::HostFn fn : table)
        EXPECT_NE(fn, nullptr);
    EXPECT_EQ(abi::load<std::uint32_t>(info, 0), 2u);
    for (std::size_t i = 4; i < abi::callback_info::kSize; ++i)
        EXPECT_EQ(info[i], 0) << i;
    EXPECT_EQ(host.noop(), 0u);
}

TEST(PluginIntegration, UnknownCommandsCreateNoInstance) {
    Host host(pluginEntries());
    EXPECT_EQ(host.command(2), 0);
    EXPECT_EQ(host.command(18), 0);
    EXPECT_TRUE(host.lastCall().acquiredIds().empty() ||
                host.lastCall().acquiredIds() ==
                    std::vector<std::uint32_t>{abi::service::kTranslation.id});
    // No instance was made: parameter set-up finds none.
    EXPECT_EQ(host.command(abi::command::kParamSetup), abi::result::kCommandFailed);
}

TEST(PluginIntegration, GlobalSetupRegistersAndReleasesEveryServiceInOrder) {
    Host host(pluginEntries());
    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    const CallRecord& call = host.lastCall();
    EXPECT_TRUE(call.balanced());
    const auto released = call.releasedIds();
    EXPECT_FALSE(released.empty());
    EXPECT_TRUE(std::is_sorted(released.begin(), released.end()));
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kPackedVersion), 0x0C118600u);
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kFlags), 0x4008004u);
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kFlags2), 0x40008u);
    EXPECT_EQ(host.pixelFormats(),
              (std::vector<std::uint32_t>{abi::pixel::kBGra, abi::pixel::kBgra}));

    ASSERT_EQ(host.command(abi::command::kParamSetup), 0);
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kParamCount), 1u);
    // A parameter index that is not registered is the reserved key.
    EXPECT_EQ(host.paramChanged(5), abi::result::kReservedParam);
}

TEST(PluginIntegration, RefusedAndMissingServicesLeaveRegistrationOut) {
    Host host(pluginEntries());
    host.refuse(abi::service::kAppInfo.id);
    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    EXPECT_EQ(host.lastCall().refusedIds(), std::vector<std::uint32_t>{4});
    EXPECT_TRUE(host.lastCall().releasedIds().empty());
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kPackedVersion), 0u);

    host.refuse(abi::service::kAppInfo.id, false);
    host.setBasicTablePresent(false);
    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    EXPECT_TRUE(host.lastCall().services.empty());
}

TEST(PluginIntegration, CallbacksRefuseWorkOutsideTheActiveState) {
    Host host(pluginEntries());
    std::int32_t index = 0;
    ByteRecord out(abi::next_input::kOutSize);
    EXPECT_EQ(host.render(), abi::result::kCallbackFailed);
    EXPECT_EQ(host.nextInput(&index, &out), 0u);

    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    EXPECT_EQ(host.render(), abi::result::kRenderFailed); // no renderer yet
    EXPECT_EQ(host.nextInput(&index, &out), abi::result::kNoMoreInputs);
    EXPECT_EQ(host.nextInput(nullptr, &out), abi::result::kCallbackFailed);
    EXPECT_TRUE(host.lastCall().balanced());

    ASSERT_EQ(host.command(abi::command::kGlobalTeardown), 0);
    EXPECT_EQ(host.command(abi::command::kParamSetup), abi::result::kCommandFailed);
    EXPECT_EQ(host.render(), abi::result::kCallbackFailed);
    EXPECT_EQ(host.nextInput(&index, &out), 0u);
    EXPECT_EQ(host.gpuSetup(), abi::result::kCallbackFailed);
    EXPECT_EQ(host.gpuDispose(), 0u);

    // A set-up after teardown makes a fresh instance.
    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    EXPECT_EQ(host.command(abi::command::kParamSetup), 0);
}

} // namespace
} // namespace me
