#pragma once

#include "runtime/values/version.h"

#include <array>
#include <cstdint>
#include <string>

namespace me {

class CallContext;

// The host application the plug-in runs in, filled by global set-up.
struct HostApplicationInfo {
    HostApplicationInfo() = default;
    HostApplicationInfo(std::uint32_t kind, const std::array<std::uint32_t, 3>& version);

    std::uint32_t kind = 10;
    std::string displayName;
    std::string shortCode;
    std::array<std::uint32_t, 4> version{};
};

enum HostApplicationKind : std::uint32_t {
    kHostKindEditor = 0,  // "PPro"
    kHostKindEncoder = 1, // "AME "
    kHostKindUnknown = 10,
};

// The process-wide record and the host-version flag (major version 14 or later).
HostApplicationInfo& hostApplicationInfo();
bool hostVersionFlag();

std::uint32_t hostKindOfCode(std::uint32_t code);
// A host application code for report texts: its four characters when all are printable ASCII,
// else the code in hexadecimal.
std::string hostApplicationCodeText(std::uint32_t code);
// The plug-in's version as the host's output record carries it.
std::uint32_t packPluginVersion(Version version);

// What registration tells the host of the effect, from its catalogue entry.
struct RegisteredEffect {
    std::uint32_t id = 0; // 0: no effect, so none is recorded for reports
    std::uint32_t mode = 0;
};

// Global set-up's registration: version and capability flags into the output record; with
// identify, the host's language, version and application into `info`. Always true.
bool registerWithHost(CallContext& context, RegisteredEffect effect, bool identify,
                      HostApplicationInfo& info);
// Reports an unsupported host (71002 below version 11 of kind 0; 11016 for kinds 9 and 10).
void checkHostApplication(const HostApplicationInfo& info);

// The host's information about the callback's GPU device; false (reported) on failure.
[[nodiscard]] bool queryGpuDevice(CallContext& context, void* out);

struct HostValueResult {
    std::int64_t value = 0;
    std::int32_t count = 0;
};
HostValueResult queryService20(CallContext& context);

} // namespace me
