/*
 * Parses the kernel release into version numbers and keeps the process's diagnostic facts behind
 * one lock. The system facts are filled in when the record is built; the setters add the rest
 * later through update, which runs a small change under the lock. Readers get copies or finished
 * text, not references into the guarded data.
 */
#include "reports/diagnostic_info.h"

#include "effects/effect_catalogue.h"
#include "registration/release_versions.h"
#include "runtime/text/string_helpers.h"

#include <algorithm>
#include <string_view>
#include <sys/utsname.h>

namespace me {

std::optional<std::string> SystemVersionInfo::kernelRelease() {
    utsname names{};
    if (::uname(&names) != 0)
        return std::nullopt;
    return std::string(names.release);
}

SystemVersionInfo::SystemVersionInfo(const ReleaseReader& read) {
    readNumbers(read);
    // For "6.1.0-18-amd64" this gives "6.1.0" and the full text "LinuxOS 6.1.0"; the revision, 18,
    // is left out of both.
    versionText =
        formatIntTuple({std::int32_t(major), std::int32_t(minor), std::int32_t(build), 0}, 3);
    fullText = name + kSeparator + versionText;
}

// Stops at the first thing that does not fit, and numbers not reached keep their former values.
// "5.15-rc1" sets major 5 and minor 15, then stops at the "r". An empty reader or a failed read
// changes nothing.
void SystemVersionInfo::readNumbers(const ReleaseReader& read) {
    constexpr std::uint32_t kMaxNumber = 0xFFFF; // version numbers are 16-bit
    const std::optional<std::string> release = read ? read() : std::nullopt;
    if (!release)
        return;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::string_view rest = *release;
    for (std::uint32_t* number : {&major, &minor, &build, &revision}) {
        if (rest.empty() || !isDigit(rest.front()))
            return;
        std::uint32_t value = 0;
        // Capping after every digit, not at the end, keeps the sum within 32 bits however long the
        // run of digits is: "70000" becomes 65535 and stays there.
        for (; !rest.empty() && isDigit(rest.front()); rest.remove_prefix(1))
            value = std::min(value * 10 + std::uint32_t(rest.front() - '0'), kMaxNumber);
        *number = value;
        if (rest.empty() || (rest.front() != '.' && rest.front() != '-'))
            return;
        rest.remove_prefix(1);
    }
}

DiagnosticInfo::DiagnosticInfo(const SystemVersionInfo& system) {
    facts_.systemName = system.name;
    facts_.systemVersion = system.versionText;
}

DiagnosticFacts DiagnosticInfo::snapshot() const {
    const ScopedLock guard = lock_.lock();
    // The copy is complete before the guard is destroyed, so no writer can change the facts
    // halfway through.
    return facts_;
}

std::string DiagnosticInfo::describeDevices(std::int32_t mode, bool noNewReport) const {
    const ScopedLock guard = lock_.lock();
    return facts_.devices.describe(mode, noNewReport);
}

void DiagnosticInfo::setInstanceId(std::uint64_t id) {
    update([&](DiagnosticFacts& facts) { facts.instanceId = id; });
}

void DiagnosticInfo::setHostInfo(const EffectDescriptor& descriptor) {
    update([&](DiagnosticFacts& facts) {
        facts.effectReportText = descriptor.reportText;
        facts.effectLinkText = descriptor.linkText;
        facts.pluginVersionText = kPluginVersion.toText(true);
    });
}

void DiagnosticInfo::setHostApplication(std::string text) {
    // The caller's text was already copied or moved into the parameter, so only a move happens
    // under the lock.
    update([&](DiagnosticFacts& facts) { facts.hostApplication = std::move(text); });
}

void DiagnosticInfo::setHostVersion(std::string text) {
    update([&](DiagnosticFacts& facts) { facts.hostVersion = std::move(text); });
}

void DiagnosticInfo::setHostLanguage(std::string text) {
    update([&](DiagnosticFacts& facts) { facts.hostLanguage = std::move(text); });
}

void DiagnosticInfo::countDeviceRender(const DeviceKey& key) {
    update([&](DiagnosticFacts& facts) { facts.devices.countUse(key); });
}

void DiagnosticInfo::noteFailedDevice(const DeviceKey& key) {
    update([&](DiagnosticFacts& facts) { facts.devices.noteCurrent(key); });
}

void DiagnosticInfo::setRenderRequest(const DeviceKey& key) {
    update([&](DiagnosticFacts& facts) { facts.devices.setLastSelected(key); });
}

void DiagnosticInfo::resetFailedDevice() {
    update([&](DiagnosticFacts& facts) { facts.devices.reset(); });
}

void DiagnosticInfo::setDeviceNames(const DeviceKey& key, std::string displayText,
                                    std::string listText) {
    update([&](DiagnosticFacts& facts) {
        facts.devices.setTexts(key, std::move(displayText), std::move(listText));
    });
}

DiagnosticInfo& diagnosticInfo() {
    // Built on the first call, which is also when the kernel release is read.
    static DiagnosticInfo info;
    return info;
}

} // namespace me
