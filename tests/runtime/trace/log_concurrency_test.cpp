/*
 * Eight threads write marked lines of equal length through one shared channel, and the file is
 * read back once they have joined, so a torn or lost line shows as a wrong ending or a wrong
 * count.
 */
#include "platform/user_folders.h"
#include "runtime/trace/log.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace me {
namespace {

namespace fs = std::filesystem;

TEST(LogChannelConcurrency, LinesOfManyThreadsNeverInterleave) {
    const fs::path folder =
        applicationDataFolder(0).getChildFile("log").getFullPathName().toStdString();
    fs::remove_all(folder);
    // The folder has to exist before the channel is built, or the channel stays off.
    fs::create_directories(folder);
    LogChannel channel(1);
    ASSERT_TRUE(channel.isEnabled());

    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    const std::string payload(200, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                channel.write("t" + std::to_string(t) + " " + payload);
        });
    for (std::thread& thread : threads)
        thread.join();

    std::ifstream in(channel.sink()->path());
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        if (lines > 0) {
            EXPECT_EQ(line.substr(line.size() - payload.size() - 1), " " + payload) << line;
        }
    }
    // One header and 8 * 400 records make 3201 lines.
    EXPECT_EQ(lines, 1 + kThreads * kLines);
    fs::remove_all(folder);
}

} // namespace
} // namespace me
