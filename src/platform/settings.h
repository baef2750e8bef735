#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace me {

// Every setting that the plug-in reads from its environment. A variable that is unset, empty or
// not UTF-8 text leaves the default; a path setting also ignores a relative path. Keep the
// README's table in step with this list.
enum class Setting {
    kUserDataRoot,       // root of the per-user folder
    kCommonDataRoot,     // root of the folder shared by all users
    kObjectFolder,       // where named locks, events and shared sections live
    kReportService,      // base address of the problem-report service; none by default
    kReportDigestPrefix, // the text that the report service expects before the digested values
    kCudaRuntimeLibrary, // the CUDA runtime library, a name the loader searches for or a path
    kCudaDriverLibrary,  // the CUDA driver library, likewise
    kOpenClLibrary,      // file name or path of the OpenCL loader library
    kOpenClAcceptCpu,    // "1": OpenCL discovery takes CPU devices as well as GPU devices
};

// The environment variable that overrides the setting.
std::string_view settingVariable(Setting setting);

// The setting's value: the variable's value when it is set, otherwise the default. Read anew on
// every call; callers that need one value per process keep it themselves.
std::string settingValue(Setting setting);
std::filesystem::path settingPath(Setting setting);
// A switch setting: on when its value is "1".
bool settingEnabled(Setting setting);

} // namespace me
