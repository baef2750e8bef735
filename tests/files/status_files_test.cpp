/*
 * Checks how status files are named, located and cleaned up, using a real temporary folder and
 * real processes. A name carries a start time and a process id, and the clean-up keeps a file
 * whose two values fit a running process. The fixture gives each test its own folder path and stop
 * flag; StatusFilePaths has to be built before touch(), since it creates the folder.
 */
#include "files/status_files.h"
#include "helper_process.h"
#include "platform/process.h"
#include "platform/process_info.h"
#include "runtime/text/string_helpers.h"
#include "runtime/threads/kernel_objects.h"
#include "test_support.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace me {
namespace {

namespace fs = std::filesystem;

juce::File fileAt(const fs::path& path) {
    return juce::File(juce::String::fromUTF8(path.c_str()));
}

constexpr std::uint32_t kEffect = makeTag("MoEf");

// waitpid reaps the child, so its id no longer names a process, not even a zombie. _exit keeps the
// child from running exit handlers and flushing streams copied from the test.
std::uint32_t endedProcessId() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return static_cast<std::uint32_t>(child);
}

// A status file's name for any process, built like the plug-in builds its own.
std::string nameFor(std::uint32_t pid, std::int64_t startMs) {
    std::string own = statusFileName(kEffect, startMs).toStdString();
    // The underscores keep a short id from matching digits of the time: id 12 must not hit the T12
    // of the date. With own id 4321 and pid 77, _4321_ becomes _77_.
    const std::string ownPid = "_" + std::to_string(platform::processId()) + "_";
    return own.replace(own.find(ownPid), ownPid.size(), "_" + std::to_string(pid) + "_");
}

class StatusFiles : public ::testing::Test {
protected:
    void SetUp() override { folder = dir.path() / "status"; }
    void touch(const std::string& name) { std::ofstream(folder / name) << "{}"; }
    bool exists(const std::string& name) const { return fs::exists(folder / name); }

    test::TempDir dir;
    fs::path folder;
    std::atomic<bool> stop{false};
};

TEST_F(StatusFiles, NameReadsBackToTheExactStartTimeInAnyZone) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    const std::int64_t start = 1719835509123; // summer time in Berlin, UTC+2
    const juce::String name = statusFileName(kEffect, start);
    // The zone is dropped before parsing, so the name is read outside the setting it was made in.
    // It has to hold UTC (12:05:09), not Berlin's local time (14:05:09).
    unsetenv("TZ");
    tzset();
    EXPECT_TRUE(name.startsWith("2024-07-01T12:05:09.123_")) << name;
    EXPECT_TRUE(name.endsWith("_MoEf.status")) << name;
    const StatusFileName parsed = parseStatusFileName(fileAt(folder / name.toStdString()));
    EXPECT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.processId, platform::processId());
    EXPECT_EQ(parsed.startMs, start);
}

TEST_F(StatusFiles, NamesWithoutTwoGoodTokensDoNotParse) {
    // One bad token is enough: a missing separator, an id that is empty, zero, not a number or
    // above 32 bits (99999999999 > 4294967295), or a time that is no date. The 1970 name pairs
    // time zero with tag 0000, the values the common file is named from.
    for (const char* name :
         {"single.status", "2024-07-01T12:05:09.123_x12_MoEf.status",
          "2024-07-01T12:05:09.123_0_MoEf.status",
          "2024-07-01T12:05:09.123_99999999999_MoEf.status", "yesterday_1234_MoEf.status",
          "1970-01-01T00:00:00.000_1234_0000.status", "2024-07-01T12:05:09.123__MoEf.status"})
        EXPECT_FALSE(parseStatusFileName(fileAt(folder / name)).ok) << name;
}

TEST_F(StatusFiles, PathsForAFolderThatCannotBeMade) {
    // A plain file in the parent's place makes folder creation fail whatever rights the test runs
    // with.
    std::ofstream(dir.path() / "plain") << "x";
    const StatusFilePaths paths(kEffect, fileAt(dir.path() / "plain" / "status"));
    EXPECT_FALSE(paths.ok);
    EXPECT_EQ(paths.ownFile, juce::File());
    EXPECT_TRUE(paths.ownFileName.isEmpty());

    const StatusFilePaths good(kEffect, fileAt(folder));
    EXPECT_TRUE(good.ok);
    EXPECT_TRUE(good.statusFolder.isDirectory());
    EXPECT_EQ(good.ownFileName, statusFileName(kEffect, ProcessInfo::instance().startMs()));
    EXPECT_EQ(good.commonFile.getFileName(), statusFileName(makeTag("0000"), 0));
    EXPECT_FALSE(parseStatusFileName(good.commonFile).ok) << "the common file is never cleaned";
}

TEST_F(StatusFiles, CleanupDeletesOnlyFilesOfEndedProcesses) {
    const StatusFilePaths paths(kEffect, fileAt(folder));
    const std::int64_t ownStart = ProcessInfo::instance().startMs();
    const std::string dead = nameFor(endedProcessId(), ownStart);
    const std::string live = paths.ownFileName.toStdString();
    // The id is running, but a start one millisecond off means that the file belongs to an earlier
    // process with the same id.
    const std::string reused = nameFor(platform::processId(), ownStart - 1);
    const std::string retired = "2020-01-01T00:00:00.000_77_MoEf.retired";
    // Not text: no process's status file, and unsafe to hand to JUCE.
    const std::string notText[] = {"\x80", nameFor(platform::processId(), ownStart) + "\xAF"};
    const char* untouched[] = {"single.status", "2024-07-01T12:05:09.123_x12_MoEf.status",
                               "notes.txt"};
    for (const std::string& name : {dead, live, reused, retired, notText[0], notText[1]})
        touch(name);
    for (const char* name : untouched)
        touch(name);

    cleanStaleStatusFiles(paths, stop);

    EXPECT_FALSE(exists(dead)) << "no such process";
    EXPECT_TRUE(exists(live)) << "running, same start time";
    EXPECT_FALSE(exists(reused)) << "running, but started at another time";
    EXPECT_FALSE(exists(retired));
    for (const std::string& name : notText)
        EXPECT_FALSE(exists(name)) << testing::PrintToString(name);
    for (const char* name : untouched)
        EXPECT_TRUE(exists(name)) << name;
}

TEST_F(StatusFiles, LiveProcessOfAnotherProgramKeepsItsFile) {
    test::HelperProcess other({ME_OBJECT_HELPER, "start"});
    const std::int64_t start = std::strtoll(other.readLine().c_str(), nullptr, 10);
    ASSERT_GT(start, 0);
    const std::string name = nameFor(static_cast<std::uint32_t>(other.pid()), start);
    const StatusFilePaths paths(kEffect, fileAt(folder));
    touch(name);
    cleanStaleStatusFiles(paths, stop);
    EXPECT_TRUE(exists(name));
    other.kill(SIGKILL);
    // Sending the signal does not wait for the end; this makes sure the process is gone before the
    // next clean-up looks for it.
    other.wait();
    cleanStaleStatusFiles(paths, stop);
    EXPECT_FALSE(exists(name)) << "gone once the process ended";
}

TEST_F(StatusFiles, NothingIsDeletedWhileAnotherProcessCleansOrWhenStopped) {
    const StatusFilePaths paths(kEffect, fileAt(folder));
    const std::string dead = nameFor(endedProcessId(), 1000);
    touch(dead);
    {
        test::HelperProcess cleaner({ME_OBJECT_HELPER, "lock", kernelObjectName('A', 'D')});
        // Reading this line first makes sure the other process has the lock before the clean-up
        // tries for it.
        ASSERT_EQ(cleaner.readLine(), "held");
        cleanStaleStatusFiles(paths, stop);
        EXPECT_TRUE(exists(dead));
    }
    // The lock is free now, so only the flag can keep the file; clearing it below shows that the
    // file was deletable all along.
    stop = true;
    cleanStaleStatusFiles(paths, stop);
    EXPECT_TRUE(exists(dead));
    stop = false;
    cleanStaleStatusFiles(paths, stop);
    EXPECT_FALSE(exists(dead));
}

} // namespace
} // namespace me
