#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace me {

// What a folder holds besides folders (not recursive), read without letting JUCE decode the
// names: a name that is not UTF-8 text cannot become a juce::String safely, so it is only kept
// as bytes, for removal.
struct FolderFiles {
    std::vector<juce::File> files;            // names that match, in listing order
    std::vector<std::string> unreadableNames; // names that are not UTF-8 text, matching or not
};

// '*' matches any run of characters, '?' one character, every other character itself; case
// counts. A folder that cannot be read gives nothing.
[[nodiscard]] FolderFiles listFolderFiles(const juce::File& folder, std::string_view wildcard);

[[nodiscard]] bool matchesWildcard(std::string_view name, std::string_view wildcard);

// Removes the folder's entries of these names (links themselves, never folders); failures are
// ignored.
void removeFolderEntries(const juce::File& folder, const std::vector<std::string>& names);

} // namespace me
