/*
 * Registers the plug-in with its host and works out which application that host is.
 * registerWithHost drives the sequence: it writes the packed version and flags to the output
 * record, announces pixel formats and, if asked to identify, queries language, version and
 * application code in that order. The code becomes a kind from 0 to 10, which indexes the name
 * tables and is what checkHostApplication judges. The remaining functions are separate queries to
 * the host's services.
 */
#include "host/host_application.h"

#include "host/call_context.h"
#include "host/host_facts.h"
#include "messages/host.h"
#include "registration/release_versions.h"
#include "runtime/errors/error_codes.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/message_language.h"
#include "runtime/text/string_helpers.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace me {

namespace {

// The lines that the host checks and the GPU device query report.
constexpr SourceLine kHostTooOldLine{396};
constexpr SourceLine kHostUnsupportedLine{419};
constexpr SourceLine kGpuDeviceLine{12};

// False until registerWithHost has identified a host, and false again if its version query fails,
// because that version counts as 0.0.0.
std::atomic<bool> gHostVersionFlag{false};

// Indexed by kind, as is kHostCodes: both need entries 0 to kHostKindUnknown (10), with 0 to 8 in
// the order of kCodes in hostKindOfCode.
const StoredMessage kHostNames[] = {msg::kHostName0, msg::kHostName1, msg::kHostName2,
                                    msg::kHostName3, msg::kHostName4, msg::kHostName5,
                                    msg::kHostName6, msg::kHostName7, msg::kHostName8,
                                    msg::kHostName9, msg::kHostName10};
const StoredMessage kHostCodes[] = {msg::kHostCode0, msg::kHostCode1, msg::kHostCode2,
                                    msg::kHostCode3, msg::kHostCode4, msg::kHostCode5,
                                    msg::kHostCode6, msg::kHostCode7, msg::kHostCode8,
                                    msg::kHostCode9, msg::kHostCode10};

void announcePixelFormats(CallContext& context) {
    abi::HostTable info = context.services().get(abi::service::kEffectInfo);
    abi::HostTable formats = context.services().get(abi::service::kPixelFormats);
    if (!info || !formats)
        return;
    auto clear = serviceFunction<abi::slot::ClearPixelFormats>(formats);
    auto add = serviceFunction<abi::slot::AddPixelFormat>(formats);
    auto done = serviceFunction<abi::slot::PixelFormatsDone>(info);
    // All three functions must be found before the first call, or the host could be left with a
    // cleared or unfinished list.
    if (!clear || !add || !done)
        return;
    void* ref = context.hostEffectRef();
    clear(ref);
    // These are the two codes that pixelTypeCpu accepts; a format added here needs a case there,
    // or its images are refused as unreadable.
    add(ref, abi::pixel::kBGra);
    add(ref, abi::pixel::kBgra);
    done(ref);
}

// Asks the host which application it is and records that for diagnostics.
HostApplicationInfo identifyHostApplication(abi::slot::AppInfo::Pointer query,
                                            const std::array<std::uint32_t, 3>& version) {
    std::uint32_t code = 0;
    if (query(abi::slot::kAppInfoCode, &code) < 0)
        code = 0;
    hostFacts().hostApplication(LocalizedText(msg::kHostDiagnosticPrefix).text() +
                                hostApplicationCodeText(code));
    hostFacts().hostVersion(formatIntTuple(
        {std::int32_t(version[0]), std::int32_t(version[1]), std::int32_t(version[2]), 0}, 3));
    return HostApplicationInfo(hostKindOfCode(code), version);
}

} // namespace

// The kind is declared first, so it is already clamped when the names are looked up: 42 becomes
// 10, the last table entry. The lookups need this->kind because the plain name is the unclamped
// parameter.
HostApplicationInfo::HostApplicationInfo(std::uint32_t kind, const std::array<std::uint32_t, 3>& v)
    : kind(kind > kHostKindUnknown ? kHostKindUnknown : kind),
      displayName(LocalizedText(kHostNames[this->kind]).text()),
      shortCode(LocalizedText(kHostCodes[this->kind]).text()), version{v[0], v[1], v[2], 0} {}

HostApplicationInfo& hostApplicationInfo() {
    static HostApplicationInfo info;
    return info;
}

bool hostVersionFlag() {
    return gHostVersionFlag.load();
}

std::string hostApplicationCodeText(std::uint32_t code) {
    // High byte first, so 0x5050726F gives "PPro". Bytes above 0x7E fail the test whether char is
    // signed or not.
    const char characters[] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    const bool printable = std::all_of(std::begin(characters), std::end(characters),
                                       [](char c) { return c >= 0x20 && c <= 0x7E; });
    return printable ? std::string(characters, 4) : formatText("0x%08X", code);
}

std::uint32_t hostKindOfCode(std::uint32_t code) {
    static constexpr std::uint32_t kCodes[] = {abi::app::kPPro, abi::app::kAme,  abi::app::kPrEl,
                                               abi::app::kFxtc, abi::app::kCowo, abi::app::kPrld,
                                               abi::app::kSpgd, abi::app::kAdAu, abi::app::kAnml};
    // The position in kCodes is the kind, so a match gives 0 to 8 and a miss gives 10.
    for (std::uint32_t kind = 0; kind < std::size(kCodes); ++kind)
        if (kCodes[kind] == code)
            return kind;
    return kHostKindUnknown;
}

std::uint32_t packPluginVersion(Version version) {
    const std::uint32_t major = version.major();
    // Major is split, its low three bits at bit 19 and the next four at bit 26, so it holds up to
    // 127. Version 25.2.1 build 7 gives 3 << 26, 1 << 19, 2 << 15 and 1 << 11, in all 0x0C090E07.
    // Build is not masked and has to fit in the nine bits below 0x600.
    return ((major >> 3) & 0xF) << 26 | (major & 0x7) << 19 | (version.minor() & 0xFu) << 15 |
           (version.patch() & 0xFu) << 11 | 0x600u | version.build();
}

bool registerWithHost(CallContext& context, RegisteredEffect effect, bool identify,
                      HostApplicationInfo& info) {
    abi::HostTable appInfo = context.services().get(abi::service::kAppInfo);
    if (!appInfo)
        return true;
    void* out = context.outData();
    if (out)
        abi::store<std::uint32_t>(out, abi::output::kPackedVersion,
                                  packPluginVersion(kPluginVersion));
    announcePixelFormats(context);
    if (out) {
        // Bit 2 is the inverse of the same bit in the mode: mode 0 adds 4, mode 4 does not.
        abi::orFlags(out, abi::output::kFlags,
                     (~effect.mode & 4u) | abi::output::kRegistrationFlags);
        abi::orFlags(out, abi::output::kFlags2, abi::output::kRegistrationFlags2);
    }
    if (!identify)
        return true;
    if (effect.id != 0)
        hostFacts().effectRegistered(effect.id);

    auto query = serviceFunction<abi::slot::AppInfo>(appInfo);
    if (!query)
        return true;
    char language[abi::slot::kLanguageSize] = {};
    if (query(abi::slot::kAppInfoLanguage, language) < 0)
        std::memset(language, 0, sizeof language);
    // A host that fills the whole buffer leaves no terminator, so the last byte is forced to zero
    // before the text is read.
    language[abi::slot::kLanguageSize - 1] = '\0';
    hostFacts().hostLanguage(language);
    detectHostLanguage(language);

    std::uint32_t version[3] = {};
    if (query(abi::slot::kAppInfoVersion, version) < 0)
        std::memset(version, 0, sizeof version);
    info = identifyHostApplication(query, {version[0], version[1], version[2]});
    gHostVersionFlag.exchange(version[0] >= 14);
    return true;
}

void checkHostApplication(const HostApplicationInfo& info) {
    TraceScope scope("PaHC");
    ErrorContext& errors = currentErrorContext();
    if (info.kind == kHostKindEditor) {
        const std::array<std::uint32_t, 3> minimum{11, 0, 0};
        bool below = false;
        // The first part that differs decides: 10.4.1 is below at 10 against 11, 12.0.0 is not,
        // and 11.0.0 matches throughout and passes. The 0.0.0 of a failed version query counts as
        // too old.
        for (std::size_t i = 0; i < 3; ++i) {
            const auto part = std::int32_t(info.version[i]);
            if (part != std::int32_t(minimum[i])) {
                below = part < std::int32_t(minimum[i]);
                break;
            }
        }
        if (below)
            errors.report(code::kHostTooOld, kNoDetail, module::kHostServices, kHostTooOldLine,
                          scope,
                          ErrorText().setMessage(LocalizedText(msg::kHostTooOld)
                                                     .argStoredText('m', msg::kHostMinimumVersion)
                                                     .text()));
    } else if (info.kind == 9 || info.kind == kHostKindUnknown) {
        errors.report(
            code::kHostUnsupported, kNoDetail, module::kRuntime, kHostUnsupportedLine, scope,
            ErrorText().setMessage(
                LocalizedText(msg::kHostUnsupported).argString('h', info.displayName).text()));
    }
}

bool queryGpuDevice(CallContext& context, void* out) {
    TraceScope scope("AEGD");
    auto query =
        serviceFunction<abi::slot::GpuQueryDevice>(context.services().get(abi::service::kGpu));
    if (!query || !context.effectRef())
        return false;
    const auto device =
        std::int32_t(abi::load<std::uint32_t>(context.effectRef(), abi::effect_ref::kDeviceIndex));
    const std::int32_t result = query(abi::gpu_device::kQuerySelector, device, out);
    return checkHostResult(result, kGpuDeviceLine, scope);
}

HostValueResult queryService20(CallContext& context) {
    HostValueResult result;
    // Set up before the lookup so that it covers both the lookup and the call; without a function
    // the value stays 0.
    ErrorScope dropped(PendingError::kDrop);
    if (auto value =
            serviceFunction<abi::slot::HostValue>(context.services().get(abi::service::kHostValue)))
        result.value = value();
    return result;
}

} // namespace me
