#pragma once

#include "gpu/backends/device_usage_table.h"
#include "platform/lock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace me {

struct EffectDescriptor;

// The facts of the process that every problem report and report-status document carries.
struct DiagnosticFacts {
    std::uint64_t instanceId = 0; // creation of the effect instance, ms since process start
    std::string systemName;
    std::string systemVersion;
    std::string effectReportText;
    std::string effectLinkText;
    std::string pluginVersionText;
    std::string hostApplication;
    std::string hostVersion;
    std::string hostLanguage;
    DeviceUsageTable devices;
};

// The operating system's version: on this platform the kernel release that uname reports.
class SystemVersionInfo {
public:
    static constexpr const char* kName = "LinuxOS";
    static constexpr char kSeparator = ' ';

    // Gives the release text ("6.1.0-18-amd64"), or nothing when it cannot be read.
    using ReleaseReader = std::function<std::optional<std::string>()>;
    static std::optional<std::string> kernelRelease();

    explicit SystemVersionInfo(const ReleaseReader& read = kernelRelease);
    virtual ~SystemVersionInfo() = default;

    // The leading numbers of the release, up to four, into major, minor, build and revision.
    void readNumbers(const ReleaseReader& read);

    std::string name = kName;
    std::uint32_t major = 0, minor = 0, build = 0, revision = 0;
    std::string versionText; // "major.minor.build"
    std::string fullText;    // name, separator, version text
};

// The process-wide record of those facts. Writers record a fact when they learn it; readers
// take a consistent copy. Every call takes the record's lock for one copy or one update.
class DiagnosticInfo {
public:
    explicit DiagnosticInfo(const SystemVersionInfo& system = SystemVersionInfo());
    virtual ~DiagnosticInfo() = default;

    DiagnosticFacts snapshot() const;
    // The devices in one of the table's wordings (DeviceUsageTable::describe).
    std::string describeDevices(std::int32_t mode, bool noNewReport) const;

    void setInstanceId(std::uint64_t id);
    void setHostInfo(const EffectDescriptor& descriptor);
    void setHostApplication(std::string text);
    void setHostVersion(std::string text);
    void setHostLanguage(std::string text);

    void countDeviceRender(const DeviceKey& key);
    // Keeps the first failed device; later calls change nothing until resetFailedDevice.
    void noteFailedDevice(const DeviceKey& key);
    void setRenderRequest(const DeviceKey& key);
    void resetFailedDevice();
    void setDeviceNames(const DeviceKey& key, std::string displayText, std::string listText);

private:
    template <typename F>
    void update(F&& change) {
        const ScopedLock guard = lock_.lock();
        change(facts_);
    }

    mutable Mutex lock_;
    DiagnosticFacts facts_;
};

DiagnosticInfo& diagnosticInfo();

} // namespace me
