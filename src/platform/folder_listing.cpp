/*
 * Lists the files of one folder through the system's own directory calls and sorts their names by
 * whether they are UTF-8 text. Each entry first passes the folder test, then the text test, and
 * only readable names are held against the wildcard and turned into juce::File. The names set
 * aside as bytes are in the form that removeFolderEntries() takes, so they can be deleted without
 * ever being decoded.
 */
#include "platform/folder_listing.h"

#include "platform/utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace me {
namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Links count as what they point to, as JUCE's listing has it; a dangling one as a file, so
// that it can be removed.
bool isFolder(int folderFd, const dirent& entry) {
    if (entry.d_type == DT_DIR)
        return true;
    // Some file systems report DT_UNKNOWN instead of a type, so those entries need a stat just as
    // links do.
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat st {};
    // Flag 0 follows links. For a dangling link the call fails, which makes the entry count as a
    // file.
    return ::fstatat(folderFd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool matchesWildcard(std::string_view name, std::string_view wildcard) {
    // Greedy with one point to return to: the last '*' and where its run would end next.
    std::size_t n = 0, w = 0, starW = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (w < wildcard.size() && wildcard[w] == '*') {
            // The star first stands for an empty run. With "a*c" and "abc", 'c' fails against 'b',
            // so the run grows by one character, 'c' is tried again at index 2 and matches.
            starW = w++;
            starN = n;
        } else if (w < wildcard.size() && wildcard[w] == '?') {
            ++w;
            ++n;
            while (n < name.size() && isContinuationByte(name[n]))
                ++n;
        } else if (w < wildcard.size() && wildcard[w] == name[n]) {
            ++w;
            ++n;
        } else if (starW != std::string_view::npos) {
            w = starW + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over when the name ends match an empty run; any other leftover means no match.
    while (w < wildcard.size() && wildcard[w] == '*')
        ++w;
    return w == wildcard.size();
}

FolderFiles listFolderFiles(const juce::File& folder, std::string_view wildcard) {
    FolderFiles found;
    const int folderFd =
        ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return found;
    // closedir also closes the descriptor its stream was made from, so the stream gets a duplicate
    // and folderFd stays usable for isFolder().
    if (DIR* dir = ::fdopendir(::dup(folderFd))) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            // This also drops the "." and ".." entries.
            if (isFolder(folderFd, *entry))
                continue;
            if (!isUtf8Text(name))
                found.unreadableNames.emplace_back(name);
            else if (matchesWildcard(name, wildcard))
                found.files.push_back(folder.getChildFile(*utf8Text(name)));
        }
        ::closedir(dir);
    }
    ::close(folderFd);
    return found;
}

void removeFolderEntries(const juce::File& folder, const std::vector<std::string>& names) {
    if (names.empty())
        return;
    const int folderFd =
        ::open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return;
    for (const std::string& name : names)
        ::unlinkat(folderFd, name.c_str(), 0);
    ::close(folderFd);
}

} // namespace me
