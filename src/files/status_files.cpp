/*
 * Names the status files that processes keep in a common folder and clears away those whose
 * process is gone. The name itself carries the process id and start time, so parseStatusFileName
 * is enough to compare a file with the running processes. cleanStaleStatusFiles drives the
 * clean-up under a named lock: it collects stale files, deletes or renames them, then deletes the
 * renamed ones. Each step looks at the stop flag between files, and whatever is left waits for a
 * later run.
 */
#include "files/status_files.h"

#include "messages/platform.h"
#include "platform/folder_listing.h"
#include "platform/process.h"
#include "platform/process_info.h"
#include "platform/user_folders.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/string_helpers.h"
#include "runtime/text/time_text.h"
#include "runtime/threads/kernel_objects.h"

#include <map>
#include <utility>

namespace me {
namespace {

juce::String messageText(StoredMessage message) {
    return juce::String::fromUTF8(LocalizedText(message).text().c_str());
}

// Names that are not text are left out here; cleanStaleStatusFiles removes them separately.
std::vector<juce::File> filesMatching(const juce::File& folder, StoredMessage wildcard) {
    return listFolderFiles(folder, LocalizedText(wildcard).text()).files;
}

} // namespace

juce::File defaultStatusFolder() {
    return applicationDataFolder(0).getChildFile(messageText(msg::kStatusFolderName));
}

StatusFilePaths::StatusFilePaths(std::uint32_t effectId)
    : StatusFilePaths(effectId, defaultStatusFolder()) {}

StatusFilePaths::StatusFilePaths(std::uint32_t effectId, const juce::File& folder) {
    ok = folder.isDirectory() || folder.createDirectory().wasOk();
    // The paths stay empty in this case, so callers have to test ok before using them.
    if (!ok)
        return;
    statusFolder = folder;
    ownFileName = statusFileName(effectId, ProcessInfo::instance().startMs());
    ownFile = folder.getChildFile(ownFileName);
    // Time 0 in the name reads back as 0, which parseStatusFileName rejects, so the clean-up
    // passes this file over.
    commonFile = folder.getChildFile(statusFileName(makeTag("0000"), 0));
}

juce::String statusFileName(std::uint32_t effectId, std::int64_t startMs) {
    return juce::String::fromUTF8(LocalizedText(msg::kStatusFileName)
                                      .argString('d', formatDateTimeMs(startMs))
                                      .argUInt32('i', platform::processId())
                                      .argString('p', tagText(effectId))
                                      .text()
                                      .c_str());
}

StatusFileName parseStatusFileName(const juce::File& file) {
    juce::StringArray tokens;
    tokens.addTokens(file.getFileNameWithoutExtension(), messageText(msg::kStatusFileDelimiters),
                     "");
    if (tokens.size() < 2)
        return {};
    StatusFileName name;
    const juce::String& pid = tokens[1];
    // Ten digits hold the largest 32-bit id, 4294967295, and cannot overflow the 64-bit value;
    // 9999999999 is clamped to that maximum. An empty text passes the digit test but gives 0,
    // which is rejected below.
    if (pid.containsOnly("0123456789") && pid.length() <= 10)
        name.processId =
            static_cast<std::uint32_t>(std::min<juce::int64>(pid.getLargeIntValue(), 0xFFFFFFFF));
    name.startMs = juce::Time::fromISO8601(tokens[0]).toMilliseconds();
    name.ok = name.processId != 0 && name.startMs != 0;
    return name;
}

void collectStaleStatusFiles(const StatusFilePaths& paths, std::vector<juce::File>& stale,
                             const std::atomic<bool>& stop) {
    // One process can have a file for each of several effects, so the answer is kept per id and
    // start time and the system is asked once.
    std::map<std::pair<std::uint32_t, std::int64_t>, bool> known;
    for (const juce::File& file : filesMatching(paths.statusFolder, msg::kStatusFileWildcard)) {
        if (stop)
            return;
        const StatusFileName name = parseStatusFileName(file);
        if (!name.ok)
            continue;
        const auto key = std::make_pair(name.processId, name.startMs);
        auto found = known.find(key);
        if (found == known.end()) {
            const platform::ProcessStartTime process = platform::processStartTime(name.processId);
            // If a file names process 812 started at 1000 and process 812 now reports 5000, the id
            // was reused and the file is stale. Any other lookup result keeps the file.
            const bool isStale = process.state == platform::ProcessLookup::kNoSuchProcess ||
                                 (process.state == platform::ProcessLookup::kRead &&
                                  process.startMs != name.startMs);
            found = known.emplace(key, isStale).first;
        }
        if (found->second)
            stale.push_back(file);
    }
}

void retireUndeletableFiles(const std::vector<juce::File>& files, const std::atomic<bool>& stop) {
    for (const juce::File& file : files) {
        if (stop)
            return;
        // A renamed file falls to deleteRetiredFiles, in this run or a later one.
        if (!file.deleteFile())
            file.moveFileTo(file.withFileExtension(messageText(msg::kRetiredExtension)));
    }
}

void deleteRetiredFiles(const StatusFilePaths& paths, const std::atomic<bool>& stop) {
    for (const juce::File& file : filesMatching(paths.statusFolder, msg::kRetiredWildcard)) {
        if (stop)
            return;
        file.deleteFile();
    }
}

void cleanStaleStatusFiles(const StatusFilePaths& paths, const std::atomic<bool>& stop) {
    if (!paths.ok)
        return;
    NamedLock lock;
    if (!lock.create(kernelObjectName('A', 'D')))
        return;
    // Declared after the lock, so it is released before the lock object is destroyed.
    const ScopedLock held = lock.tryLock(0);
    if (!held.ownsLock())
        return;
    // A name that is not text cannot be any process's status file.
    removeFolderEntries(paths.statusFolder,
                        listFolderFiles(paths.statusFolder, "").unreadableNames);
    std::vector<juce::File> stale;
    collectStaleStatusFiles(paths, stale, stop);
    if (stop)
        return;
    retireUndeletableFiles(stale, stop);
    if (stop)
        return;
    // Runs after the renaming, so files retired a moment ago get a second try at once.
    deleteRetiredFiles(paths, stop);
}

} // namespace me
