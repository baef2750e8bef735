/*
 * Finds where the plug-in keeps its data and where its own module file lies, and splits path texts
 * into name and parent. The data folders start from a root setting, while the module's path comes
 * from asking the loader about an address in this code. The cached functions keep their answers in
 * function-local statics, so the first call fixes them for the process and a later change of the
 * environment has no effect on them.
 */
#include "platform/user_folders.h"

#include "platform/dynamic_library.h"
#include "platform/settings.h"

#include <climits>
#include <cstdlib>

namespace me {
namespace {

constexpr const char* kPluginFolderName = "moduleeffect";
constexpr const char* kSecondFolderName = "moduleeffect-data";

juce::File fileOf(const std::string& path) {
    return juce::File(juce::String::fromUTF8(path.c_str()));
}

// Without trailing separators, so "/a/b/" names "b" in "/a".
std::string_view trimmed(std::string_view path) {
    // Stopping at one character keeps the root: "/" and "///" both end as "/", not as an empty
    // text.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

} // namespace

juce::File applicationDataFolderAt(DataLocation location, bool secondName) {
    const Setting root =
        location == DataLocation::kUser ? Setting::kUserDataRoot : Setting::kCommonDataRoot;
    return fileOf(settingValue(root))
        .getChildFile(secondName ? kSecondFolderName : kPluginFolderName);
}

// The first call computes all three folders, whatever kind it asks for. The returned references
// stay valid until the statics are destroyed at process exit.
const juce::File& applicationDataFolder(int kind) {
    static const juce::File user = applicationDataFolderAt(DataLocation::kUser, false);
    static const juce::File common = applicationDataFolderAt(DataLocation::kCommon, false);
    static const juce::File second = applicationDataFolderAt(DataLocation::kUser, true);
    static const juce::File none;
    switch (kind) {
    case 0:
        return user;
    case 1:
        return common;
    case 2:
        return second;
    default:
        return none;
    }
}

const juce::File& pluginFile() {
    // The loader keeps the path the host passed to dlopen, which may be relative to a working
    // directory that changes later: made absolute once, at load (see load_time.cpp).
    static const juce::File file = [] {
        // The function's own address lies inside the module that holds this code, which is how the
        // lookup tells it from the host's program.
        const auto module = platform::moduleOfAddress(reinterpret_cast<const void*>(&pluginFile));
        if (!module)
            return juce::File();
        char resolved[PATH_MAX];
        // Besides making the path absolute, realpath follows symbolic links, so the folder is that
        // of the real file. It fails when the file no longer exists, and the empty result is then
        // kept for good.
        if (::realpath(module->path.c_str(), resolved) == nullptr)
            return juce::File();
        return fileOf(resolved);
    }();
    return file;
}

const juce::File& pluginFolder() {
    static const juce::File folder = pluginFile().getParentDirectory();
    return folder;
}

bool ensureParentFolders(const juce::File& file) {
    const juce::File parent = file.getParentDirectory();
    // The second isDirectory covers another thread or process making the folder between the first
    // check and the creation.
    return parent.isDirectory() || parent.createDirectory().wasOk() || parent.isDirectory();
}

// "/a/b/" and "b" both give "b", while "/" gives an empty text.
std::string fileNameText(std::string_view path) {
    path = trimmed(path);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare "b" gives an empty text. The slash == 0 case
// keeps the root from turning into an empty text.
std::string parentFolderText(std::string_view path) {
    path = trimmed(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    return std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

} // namespace me
