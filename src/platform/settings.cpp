/*
 * Resolves each setting from an environment variable or, failing that, from a built-in default.
 * The table ties a setting to its variable and marks those that must be absolute paths, while
 * defaultValue() supplies the fallback. Nothing is cached here: the environment is read again on
 * each call, so a change to a variable shows in the next one.
 */
#include "platform/settings.h"

#include "platform/process.h"
#include "platform/utf8.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace me {
namespace {

struct SettingRow {
    Setting setting;
    std::string_view variable;
    bool isPath;
};

constexpr SettingRow kSettings[] = {
    {Setting::kUserDataRoot, "XDG_DATA_HOME", true},
    {Setting::kCommonDataRoot, "ME_COMMON_DIR", true},
    {Setting::kObjectFolder, "ME_OBJECT_DIR", true},
    {Setting::kReportService, "ME_REPORT_SERVICE", false},
    {Setting::kReportDigestPrefix, "ME_REPORT_DIGEST_PREFIX", false},
    {Setting::kCudaRuntimeLibrary, "ME_CUDA_RUNTIME_LIBRARY", false},
    {Setting::kCudaDriverLibrary, "ME_CUDA_DRIVER_LIBRARY", false},
    {Setting::kOpenClLibrary, "ME_OPENCL_LIBRARY", false},
    {Setting::kOpenClAcceptCpu, "ME_OPENCL_ACCEPT_CPU", false},
};

// A new enumerator needs a row in the table, or the first lookup of it ends the process.
const SettingRow& rowOf(Setting setting) {
    for (const SettingRow& row : kSettings)
        if (row.setting == setting)
            return row;
    std::abort(); // every enumerator has a row
}

std::string homeFolder() {
    // A relative or non-UTF-8 HOME is passed over in favour of the user database.
    if (const char* home = std::getenv("HOME"); home && *home == '/' && isUtf8Text(home))
        return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // Success with a null found means that the user has no entry, so both are checked.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir == '/' && isUtf8Text(found->pw_dir))
        return found->pw_dir;
    return "/";
}

std::string defaultValue(Setting setting) {
    switch (setting) {
    case Setting::kUserDataRoot:
        return homeFolder() + "/.local/share";
    case Setting::kCommonDataRoot:
        return "/var/tmp";
    case Setting::kObjectFolder:
        // tmpfs, like POSIX shared memory itself; one folder per user.
        return "/dev/shm/moduleeffect-" + std::to_string(platform::userId());
    case Setting::kReportService:
        return {};
    case Setting::kReportDigestPrefix:
        return "Mq";
    case Setting::kCudaRuntimeLibrary:
        return "libcudart.so.13";
    case Setting::kCudaDriverLibrary:
        return "libcuda.so.1";
    case Setting::kOpenClLibrary:
        return "libOpenCL.so.1";
    case Setting::kOpenClAcceptCpu:
        return "0";
    }
    return {};
}

} // namespace

std::string_view settingVariable(Setting setting) {
    return rowOf(setting).variable;
}

std::string settingValue(Setting setting) {
    const SettingRow& row = rowOf(setting);
    // getenv needs a null-terminated name, which a string_view does not promise, hence the copy.
    // An unusable value is treated like a missing one: "tmp/x" for ME_OBJECT_DIR gives the default
    // folder, whereas a library setting may be a bare file name.
    const char* value = std::getenv(std::string(row.variable).c_str());
    // Every value ends up in a juce::String, which only UTF-8 text may become.
    if (!value || !*value || (row.isPath && *value != '/') || !isUtf8Text(value))
        return defaultValue(setting);
    return value;
}

std::filesystem::path settingPath(Setting setting) {
    return settingValue(setting);
}

// Only the exact text "1" switches a setting on; "true" and "01" leave it off.
bool settingEnabled(Setting setting) {
    return settingValue(setting) == "1";
}

} // namespace me
