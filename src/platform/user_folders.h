#pragma once

#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

namespace me {

// Where the folders of the plug-in live: the per-user data folder or the one shared by all users
// (Setting::kUserDataRoot and Setting::kCommonDataRoot).
enum class DataLocation { kUser, kCommon };

// 0: per-user folder, 1: common folder, 2: per-user second folder, any other kind: the empty
// path. Each kind is computed once per process.
const juce::File& applicationDataFolder(int kind);
// The same path without caching.
juce::File applicationDataFolderAt(DataLocation location, bool secondName);

// The file of the module that holds the plug-in's code (the library, or a test program that
// links it), and its folder. Computed once.
const juce::File& pluginFile();
const juce::File& pluginFolder();

// Makes the folder that will hold file, with missing parents; true when it is there.
bool ensureParentFolders(const juce::File& file);

// The file-name part of a path and the path of its parent folder.
std::string fileNameText(std::string_view path);
std::string parentFolderText(std::string_view path);

} // namespace me
