#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

namespace me {

// The files of one effect's report status in the status folder of the per-user folder. Only
// `ok` is set when the folder cannot be made.
struct StatusFilePaths {
    // In the status folder of the per-user folder, made when missing.
    explicit StatusFilePaths(std::uint32_t effectId);
    // In the given folder, made when missing.
    StatusFilePaths(std::uint32_t effectId, const juce::File& folder);

    bool ok = false;
    juce::File statusFolder;
    juce::File commonFile; // named for effect "0000" and time 0
    juce::String ownFileName;
    juce::File ownFile;
};

// The status folder of the per-user folder, where every process keeps its status files.
juce::File defaultStatusFolder();

// "<UTC start time with ms>_<process id>_<effect id>.status": the start time reads back to the
// exact ms, and the extension keeps the ".mmm" of the milliseconds from being taken for one.
juce::String statusFileName(std::uint32_t effectId, std::int64_t startMs);

struct StatusFileName {
    bool ok = false;
    std::uint32_t processId = 0;
    std::int64_t startMs = 0;
};
// The process id and start time in a status file's name; ok only when both are non-zero.
StatusFileName parseStatusFileName(const juce::File& file);

// The status files of processes that no longer run: no process of that id, or one that started
// at another time (a reused id). A process whose start time cannot be read counts as running.
void collectStaleStatusFiles(const StatusFilePaths& paths, std::vector<juce::File>& stale,
                             const std::atomic<bool>& stop);
// Deletes each file, or when it cannot be deleted renames it to the retired extension.
void retireUndeletableFiles(const std::vector<juce::File>& files, const std::atomic<bool>& stop);
// Deletes the retired files of the status folder, ignoring failures.
void deleteRetiredFiles(const StatusFilePaths& paths, const std::atomic<bool>& stop);

// The maintenance task: removes stale status files under the user's clean-up lock. Returns at
// once when another process holds the lock.
void cleanStaleStatusFiles(const StatusFilePaths& paths, const std::atomic<bool>& stop);

} // namespace me
