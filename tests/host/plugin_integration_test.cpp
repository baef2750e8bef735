// Drives the built plug-in library through the host stand-in, as the host would.

#include "effects/effect_registry.h"
#include "host_standin.h"
#include "platform/user_folders.h"
#include "runtime/text/string_helpers.h"
#include "test_support.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string_view>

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
    // The parameters plus the host's own input.
    const auto count = host.outputRecord().get<std::uint32_t>(abi::output::kParamCount);
    EXPECT_EQ(count, std::uint32_t(host.addedRecords().size() + 1));
    // A parameter index that is not registered is the reserved key.
    EXPECT_EQ(host.paramChanged(std::int32_t(count) + 5), abi::result::kReservedParam);
}

TEST(PluginIntegration, RefusedAndMissingServicesLeaveRegistrationOut) {
    Host host(pluginEntries());
    host.refuse(abi::service::kAppInfo.id);
    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    EXPECT_EQ(host.lastCall().refusedIds(), std::vector<std::uint32_t>{4});
    // Only the message service, for the notice of the refusal.
    EXPECT_EQ(host.lastCall().releasedIds(),
              std::vector<std::uint32_t>{abi::service::kMessages.id});
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kPackedVersion), 0u);

    host.refuse(abi::service::kAppInfo.id, false);
    host.setBasicTablePresent(false);
    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    EXPECT_TRUE(host.lastCall().services.empty());
}

// The plug-in's developer log, switched on by making its folder before the library loads. The
// code of an error the plug-in reports reaches no result, return message or output record of
// these calls; the log is where the built library shows it.
class TraceLog {
public:
    TraceLog() { std::filesystem::create_directories(folder_); }
    ~TraceLog() { std::filesystem::remove_all(folder_); }
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // The codes of the errors logged since the last look.
    std::vector<std::uint32_t> newErrorCodes() {
        std::vector<std::uint32_t> codes;
        for (const auto& file : std::filesystem::directory_iterator(folder_)) {
            std::ifstream in(file.path());
            for (std::string line; std::getline(in, line);)
                if (const std::size_t at = line.find(kCodeField); at != std::string::npos)
                    codes.push_back(std::uint32_t(std::stoul(line.substr(at + kCodeField.size()))));
        }
        codes.erase(codes.begin(), codes.begin() + std::ptrdiff_t(std::min(seen_, codes.size())));
        seen_ += codes.size();
        return codes;
    }

private:
    static constexpr std::string_view kCodeField = " Errr.EC = ";
    const std::filesystem::path folder_ =
        applicationDataFolder(0).getChildFile("log").getFullPathName().toStdString();
    std::size_t seen_ = 0;
};

TEST(PluginIntegration, ServiceFailuresAreReportedWithTheirCodes) {
    TraceLog log;
    Host host(pluginEntries());
    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    ASSERT_EQ(log.newErrorCodes(), std::vector<std::uint32_t>{});

    std::int32_t index = 0;
    ByteRecord out(abi::next_input::kOutSize);
    struct Case {
        const char* what;
        std::function<void(bool)> fault;
        std::function<std::uint32_t()> call;
        std::uint32_t result;
        std::uint32_t code;
    } cases[] = {
        {"application info refused", [&](bool on) { host.refuse(abi::service::kAppInfo.id, on); },
         [&] { return std::uint32_t(host.command(abi::command::kGlobalSetup)); }, 0, 70004},
        {"node service refused", [&](bool on) { host.refuse(abi::service::kNodes.id, on); },
         [&] { return host.nextInput(&index, &out); }, abi::result::kNoMoreInputs, 70005},
        {"no basic table", [&](bool on) { host.setBasicTablePresent(!on); },
         [&] { return std::uint32_t(host.command(abi::command::kGlobalSetup)); }, 0, 71011},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.fault(true);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(log.newErrorCodes(), std::vector<std::uint32_t>{c.code});
        EXPECT_TRUE(host.lastCall().balanced());
        c.fault(false);
    }
}

// A failure of global set-up reaches the user once: through the message service, or without it
// as the call's return message. These are warnings: the return message is not flagged as an
// error.
TEST(PluginIntegration, SetupFailuresReachTheUserAsOneNotice) {
    const struct Case {
        const char* what;
        std::function<void(Host&)> fault;
        std::uint32_t code;
        bool messageServiceReachable;
    } cases[] = {
        {"unlisted application", [](Host& h) { h.application.code = abi::bigEndianCode("Zz9q"); },
         11016, true},
        {"old host version", [](Host& h) { h.application.major = 10; }, 71002, true},
        {"application info refused", [](Host& h) { h.refuse(abi::service::kAppInfo.id); }, 70004,
         true},
        // Without the basic table no service can be acquired, the message service neither.
        {"no basic table", [](Host& h) { h.setBasicTablePresent(false); }, 71011, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string code = std::to_string(c.code);
        {
            Host host(pluginEntries());
            c.fault(host);
            ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
            EXPECT_TRUE(host.lastCall().balanced());
            if (c.messageServiceReachable) {
                ASSERT_EQ(host.notices().size(), 1u);
                EXPECT_EQ(host.notices()[0].kind, 2);
                EXPECT_NE(host.notices()[0].message.find(code), std::string::npos)
                    << host.notices()[0].message;
                EXPECT_EQ(host.returnMessage(), "");
            } else {
                EXPECT_NE(host.returnMessage().find(code), std::string::npos);
            }
            // The same failure again at once is not shown again.
            host.outputRecord().clear();
            ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
            EXPECT_EQ(host.notices().size(), c.messageServiceReachable ? 1u : 0u);
            EXPECT_EQ(host.returnMessage(), "");
            ASSERT_EQ(host.command(abi::command::kUpdateParamUi), 0);
            EXPECT_EQ(host.notices().size(), c.messageServiceReachable ? 1u : 0u);
        }
        Host host(pluginEntries());
        c.fault(host);
        host.refuse(abi::service::kMessages.id);
        ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
        EXPECT_TRUE(host.notices().empty());
        const std::string text = host.returnMessage();
        EXPECT_NE(text.find(code), std::string::npos) << text;
        EXPECT_LE(text.size(), abi::output::kReturnMessageSize - 1);
        EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kFlags) &
                      abi::output::kFlagErrorMessage,
                  0u);
    }
}

TEST(PluginIntegration, PlantedReportFilesNeitherTakeTheHostDownNorStay) {
    const std::filesystem::path reports =
        applicationDataFolder(0).getChildFile("reports").getFullPathName().toStdString();
    std::filesystem::create_directories(reports);
    const std::string effect = tagText(EffectFactoryRegistry::instance().currentEffectId());
    // Passed the guard of an earlier parser and overflowed its stack at the first report.
    std::ofstream(reports / ("2024-06-01T10:00:00.000_" + effect + "_stall.json"))
        << "{\"a\":-',\"b\":" << std::string(200 * 1024, '[');
    std::ofstream(reports / "\x80") << "{}";

    Host host(pluginEntries());
    host.refuse(abi::service::kAppInfo.id, true); // an error to report
    EXPECT_EQ(host.command(abi::command::kGlobalSetup), 0);
    EXPECT_TRUE(std::filesystem::is_empty(reports));
}

TEST(PluginIntegration, CallbacksRefuseWorkOutsideTheActiveState) {
    Host host(pluginEntries());
    std::int32_t index = 0;
    ByteRecord out(abi::next_input::kOutSize);
    EXPECT_EQ(host.render(), abi::result::kCallbackFailed);
    EXPECT_EQ(host.nextInput(&index, &out), 0u);

    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    EXPECT_EQ(host.render(), 0u); // no frames: the render is skipped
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

// The value cache of a callback is sized by the declared layout: sized by this count it would
// ask for 88 GB, which fails the call (or, under the address sanitizer, the process).
TEST(PluginIntegration, AHostParameterCountBeyondTheLayoutIsReadOnlyThatFar) {
    Host host(pluginEntries());
    ASSERT_EQ(host.command(abi::command::kGlobalSetup), 0);
    ASSERT_EQ(host.command(abi::command::kParamSetup), 0);
    host.program<abi::slot::ParamCount>([](void*, std::int32_t* count) {
        *count = INT32_MAX;
        return 0;
    });
    std::int32_t index = 0;
    ByteRecord out(abi::next_input::kOutSize);
    EXPECT_EQ(host.nextInput(&index, &out), abi::result::kNoMoreInputs);
    EXPECT_EQ(host.render(), 0u); // no frames: the render is skipped
    using Value = abi::slot::ParamValue;
    EXPECT_LE(host.lastCall().slotCalls(Value::table, Value::index), host.params().size());
    ASSERT_EQ(host.command(abi::command::kGlobalTeardown), 0);
}

} // namespace
} // namespace me
