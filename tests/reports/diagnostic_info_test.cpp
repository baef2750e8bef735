/*
 * Checks the facts gathered for reports: the system version, the host and effect details, and
 * which GPU devices were used, selected or failed. Setters feed a DiagnosticInfo and a snapshot is
 * read back; the device part is a DeviceUsageTable, which is also tested alone. Most tests build
 * their own objects, but the report test writes to the shared diagnosticInfo(), whose contents
 * outlive it.
 */
#include "effects/effect_catalogue.h"
#include "messages/gpu_devices.h"
#include "reports/diagnostic_info.h"
#include "reports/render_reports.h"
#include "runtime/text/localized_text.h"

#include <gtest/gtest.h>

namespace me {
namespace {

// The fields are the index, the framework and the own flag, in that order.
constexpr DeviceKey kOpenCl0{0, kFrameworkOpenCl, 1};
constexpr DeviceKey kCuda1{1, kFrameworkCuda, 0};

std::string text(StoredMessage message) {
    return LocalizedText(message).text();
}

TEST(SystemVersionInfo, ReadsTheLeadingNumbersOfTheRelease) {
    struct Case {
        std::optional<std::string> release;
        std::uint32_t numbers[4];
        const char* version;
    };
    // Numbers are read across '.' and '-', up to four of them, and missing ones are 0. The '+' in
    // "6.8.12+deb12" ends the reading, so 12 from "deb12" does not become the revision. A number
    // too large is held at 65535. The version text shows the first three.
    const Case cases[] = {
        {"6.1.0-18-amd64", {6, 1, 0, 18}, "6.1.0"},
        {"5.15", {5, 15, 0, 0}, "5.15.0"},
        {"6.8.12+deb12-amd64", {6, 8, 12, 0}, "6.8.12"},
        {"99999999999.2.3", {65535, 2, 3, 0}, "65535.2.3"},
        {"", {0, 0, 0, 0}, "0.0.0"},
        {"linux", {0, 0, 0, 0}, "0.0.0"},
        {std::nullopt, {0, 0, 0, 0}, "0.0.0"},
    };
    for (const Case& c : cases) {
        // The release comes from a callable, so tests can supply one; nullopt stands for a failed
        // read and must give zeros like an empty text.
        const SystemVersionInfo info([&] { return c.release; });
        const std::string label = c.release.value_or("(unreadable)");
        EXPECT_EQ(info.major, c.numbers[0]) << label;
        EXPECT_EQ(info.minor, c.numbers[1]) << label;
        EXPECT_EQ(info.build, c.numbers[2]) << label;
        EXPECT_EQ(info.revision, c.numbers[3]) << label;
        EXPECT_EQ(info.versionText, c.version) << label;
        EXPECT_EQ(info.fullText, std::string("LinuxOS ") + c.version) << label;
    }
}

TEST(SystemVersionInfo, TheRealKernelReleaseIsRead) {
    ASSERT_TRUE(SystemVersionInfo::kernelRelease().has_value());
    EXPECT_GT(SystemVersionInfo().major, 0u);
}

TEST(DiagnosticInfo, StartsEmptyAndTakesTheHostFacts) {
    DiagnosticInfo info(SystemVersionInfo([] { return std::optional<std::string>("6.1.0"); }));
    DiagnosticFacts facts = info.snapshot();
    EXPECT_EQ(facts.instanceId, 0u);
    EXPECT_EQ(facts.systemName, "LinuxOS");
    EXPECT_EQ(facts.systemVersion, "6.1.0");
    EXPECT_TRUE(facts.effectReportText.empty());
    EXPECT_TRUE(facts.hostApplication.empty());
    EXPECT_TRUE(facts.pluginVersionText.empty());
    EXPECT_EQ(facts.devices.firstKey(), DeviceUsageTable::kUnsetKey);

    const EffectDescriptor* module = EffectCatalogue::instance().find(kModuleEffectId);
    // Must stop the test here, as the pointer is dereferenced below.
    ASSERT_NE(module, nullptr);
    info.setHostInfo(*module);
    info.setInstanceId(1234);
    info.setHostApplication("HostAppPPro");
    info.setHostVersion("24.1.0");
    info.setHostLanguage("en_US");
    // A snapshot is a copy, so it has to be taken again to see the new values.
    facts = info.snapshot();
    EXPECT_EQ(facts.effectReportText, module->reportText);
    EXPECT_EQ(facts.effectLinkText, module->linkText);
    // The report uses four parts, unlike the three of Version::toText.
    EXPECT_EQ(facts.pluginVersionText, "26.3.0.0");
    EXPECT_EQ(facts.instanceId, 1234u);
    EXPECT_EQ(facts.hostApplication, "HostAppPPro");
    EXPECT_EQ(facts.hostVersion, "24.1.0");
    EXPECT_EQ(facts.hostLanguage, "en_US");
}

TEST(DiagnosticInfo, DeviceFacts) {
    DiagnosticInfo info;
    // The order matters: CUDA fails first, so the OpenCL failure after it must not replace the
    // first key.
    info.noteFailedDevice(kCuda1);
    info.noteFailedDevice(kOpenCl0);
    info.countDeviceRender(kOpenCl0);
    info.setDeviceNames(kCuda1, "cuda", "CUDA device 1");
    info.setRenderRequest(kOpenCl0);
    const DiagnosticFacts facts = info.snapshot();
    EXPECT_EQ(facts.devices.firstKey(), kCuda1); // the first failed device stays
    EXPECT_EQ(facts.devices.lastSelectedKey(), kOpenCl0);
    const auto& entries = facts.devices.entries();
    EXPECT_EQ(entries.at(kOpenCl0).useCount, 1);
    // Counting a render creates an entry without texts, and setting names creates one with a count
    // of 0. Either call may come first.
    EXPECT_TRUE(entries.at(kOpenCl0).displayText.empty());
    EXPECT_EQ(entries.at(kCuda1).useCount, 0);
    EXPECT_EQ(entries.at(kCuda1).listText, "CUDA device 1");

    // After the reset the next failed device becomes the first again.
    info.resetFailedDevice();
    info.noteFailedDevice(kOpenCl0);
    EXPECT_EQ(info.snapshot().devices.firstKey(), kOpenCl0);
}

TEST(RenderReportFacts, TheInformationScreenNamesTheDeviceInAFewWords) {
    diagnosticInfo().setDeviceNames(kOpenCl0, "pocl", "OpenCL 0: the whole listing");
    diagnosticInfo().noteFailedDevice(kOpenCl0);
    // The short name must be shown and the long list text left out.
    const std::string text = reporterRenderReporting().reportFacts().deviceListText;
    EXPECT_NE(text.find("pocl"), std::string::npos) << text;
    EXPECT_EQ(text.find("whole listing"), std::string::npos) << text;
}

TEST(DeviceKey, TextAndOrder) {
    // The text is O or H for own flag 1 or 0, then a letter for the framework, then the index. A
    // framework it does not know becomes '?', so {-3, 7, 0} reads "H?-3".
    EXPECT_EQ(kOpenCl0.toText(), "Oo0");
    EXPECT_EQ(kCuda1.toText(), "Hc1");
    EXPECT_EQ((DeviceKey{-3, 7, 0}.toText()), "H?-3");
    EXPECT_LT(kOpenCl0, kCuda1);                                   // index first
    EXPECT_LT((DeviceKey{0, 1, 1}), (DeviceKey{0, 2, 0}));         // then framework
    EXPECT_LT((DeviceKey{0, 1, 0}), (DeviceKey{0, 1, 1}));         // then own flag
    EXPECT_LT(DeviceUsageTable::kUnsetKey, (DeviceKey{-1, 0, 0})); // before every device
}

TEST(DeviceUsageTable, MostUsedPrefersTheSmallerKeyOnATie) {
    DeviceUsageTable table;
    EXPECT_EQ(table.mostUsed(), DeviceUsageTable::kUnsetKey);
    table.setTexts(kOpenCl0, "ocl", "OpenCL 0");
    EXPECT_EQ(table.mostUsed(), DeviceUsageTable::kUnsetKey); // a count of 0 never wins
    table.countUse(kCuda1);
    // Both counts are now 1. CUDA was counted first, but the smaller key wins, and OpenCL has
    // index 0. One more use below makes it 2 to 1 for CUDA.
    table.countUse(kOpenCl0);
    EXPECT_EQ(table.mostUsed(), kOpenCl0);
    table.countUse(kCuda1);
    EXPECT_EQ(table.mostUsed(), kCuda1);
}

TEST(DeviceUsageTable, Describe) {
    DeviceUsageTable table;
    const auto wording = [](StoredMessage message, const std::string& device) {
        return LocalizedText(message).argString('d', device).text();
    };
    // With no device known, mode 1 uses the "selected" wording with the unknown text, and mode 3
    // gives its heading with the unset key followed by the empty-list text.
    EXPECT_EQ(table.describe(1, true),
              wording(msg::kDeviceInUseSelected, text(msg::kDeviceUnknown)));
    EXPECT_EQ(table.describe(3, true), LocalizedText(msg::kDeviceListSelected)
                                               .argString('i', DeviceUsageTable::kUnsetKey.toText())
                                               .text() +
                                           text(msg::kDeviceListEmpty));

    table.setTexts(kOpenCl0, "ocl", "OpenCL 0");
    table.setTexts(kCuda1, "cuda", "CUDA 1");
    table.countUse(kCuda1);
    table.setLastSelected(kOpenCl0);
    // Mode 0 names the most used device until a report was made, then the others' choice.
    EXPECT_EQ(table.describe(0, true), wording(msg::kDeviceInUseMostUsed, "cuda"));
    EXPECT_EQ(table.describe(0, false), wording(msg::kDeviceInUseSelected, "ocl"));
    EXPECT_EQ(table.describe(2, true), wording(msg::kDeviceInUseSelected, "ocl"));
    // Gives the table a first device, so mode 1 changes from the "selected" to the "first"
    // wording.
    table.noteCurrent(kCuda1);
    EXPECT_EQ(table.describe(1, true), wording(msg::kDeviceInUseFirst, "cuda"));
    const std::string count0 = LocalizedText(msg::kDeviceListCount).argUInt32('u', 0).text();
    const std::string count1 = LocalizedText(msg::kDeviceListCount).argUInt32('u', 1).text();
    // The list runs in key order, not by use: OpenCL 0 with count 0 comes before CUDA 1 with count
    // 1. It shows the long texts, where the other modes show the short ones.
    EXPECT_EQ(table.describe(3, true),
              LocalizedText(msg::kDeviceListFirst).argString('i', "Hc1").text() + "OpenCL 0" +
                  count0 + "CUDA 1" + count1);
}

} // namespace
} // namespace me
