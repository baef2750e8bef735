/*
 * Checks the trace log through the file it leaves on disk: when a channel is on, how a line is
 * laid out, how threads are told apart and when writing stops. The free helpers read a file and
 * cut a line down to its text, its indentation or its bare message. The fixture removes the log
 * folder before and after a test, so a test that wants output creates the folder first and builds
 * its channel afterwards. The last test reads what a separate helper process has logged.
 */
#include "helper_process.h"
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

std::vector<std::string> linesOf(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The text of a log line after its time, name and thread columns, indentation included.
std::string textOf(const std::string& line) {
    // Starting at the last '|' passes over the colons in the time column. A '|' inside a message
    // would shift that start, so the messages read back here have none. Without any '|' both
    // searches yield npos and the text is empty.
    const std::size_t columns = line.find(": ", line.rfind('|'));
    return columns == std::string::npos ? std::string() : line.substr(columns + 2);
}

// Gives npos when the text is empty or all blanks.
std::size_t indentationOf(const std::string& line) {
    return textOf(line).find_first_not_of(' ');
}

std::string messageOf(const std::string& line) {
    const std::string text = textOf(line);
    // The min turns an npos indentation into the text size, so a blank line yields an empty
    // message where substr would otherwise throw.
    return text.substr(std::min(text.size(), indentationOf(line)));
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override { fs::remove_all(folder); }
    void TearDown() override { fs::remove_all(folder); }

    const fs::path folder =
        applicationDataFolder(0).getChildFile("log").getFullPathName().toStdString();
};

TEST_F(LogFile, WrittenOnlyWhenItsFolderExists) {
    LogChannel off(1);
    EXPECT_FALSE(off.isEnabled());
    // Writing to a channel that is off must not create the folder as a side effect.
    off.write("lost");
    EXPECT_FALSE(fs::exists(folder));

    fs::create_directories(folder);
    LogChannel on(1);
    ASSERT_TRUE(on.isEnabled());
    const fs::path path = on.sink()->path();
    EXPECT_EQ(path.parent_path(), folder);
    EXPECT_EQ(path.extension(), ".log");
    on.write("first line");

    std::vector<std::string> lines = linesOf(path);
    // The header, written when the sink opened its file, and one record.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(textOf(lines[0]).size(), 74u) << "the header is laid out like every line";
    EXPECT_EQ(lines[0].substr(0, 13), "00:00:00.000|");
    EXPECT_EQ(messageOf(lines[1]), "first line");

    // The next write creates the file again but not its header, hence one line and not two.
    fs::remove(path);
    on.write("after the file was deleted");
    lines = linesOf(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(messageOf(lines[0]), "after the file was deleted");

    fs::remove_all(folder);
    // A missing file is made anew, a missing folder is not: removing the folder ends the output of
    // a running channel.
    on.write("the folder is gone: the line is lost");
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(LogFile, ChannelStopsAfterItsRecordLimit) {
    fs::create_directories(folder);
    LogChannel channel(1);
    // Tries records 0 to 30005; the last five come after the limit and are dropped, which leaves 1
    // + 30001 lines.
    for (int i = 0; i <= kMaxLogRecords + 5; ++i)
        channel.write("record " + std::to_string(i));
    EXPECT_FALSE(channel.isEnabled());
    const std::vector<std::string> lines = linesOf(channel.sink()->path());
    ASSERT_EQ(lines.size(), 1u + kMaxLogRecords + 1) << "the header and records 0 to 30000";
    EXPECT_EQ(messageOf(lines.back()), "record 30000");
}

TEST_F(LogFile, NamesArePaddedOrCutToTenCharacters) {
    fs::create_directories(folder);
    // Building a sink is enough to create its file with the header, so no record is written here.
    // "abc" gains seven blanks, and the 14 characters of the other name lose their last four.
    const LogFileSink shortName("abc", "short", 1);
    const LogFileSink longName("fourteenchars!", "long", 1);
    EXPECT_EQ(shortName.name(), "abc       ");
    EXPECT_EQ(longName.name(), "fourteench");
    const std::vector<std::string> lines = linesOf(shortName.path());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("|abc       |"), std::string::npos) << lines[0];
}

TEST_F(LogFile, FirstTwentyThreadsKeepTheirIndentationAndLaterOnesShareTheLast) {
    fs::create_directories(folder);
    LogChannel channel(1);
    // The header took the first place; 25 threads write one line each, then the first again.
    std::thread first([&] {
        channel.write("thread 1");
        // Joining a thread before starting the next one hands out the places in order, so line i
        // belongs to thread i.
        for (int i = 2; i <= 25; ++i)
            std::thread([&, i] { channel.write("thread " + std::to_string(i)); }).join();
        channel.write("thread 1 again");
    });
    first.join();
    const std::vector<std::string> lines = linesOf(channel.sink()->path());
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(indentationOf(lines[0]), 0u);
    // Two blanks for a place: thread 3 is indented by 6, thread 20 by 40, and threads 21 to 25
    // stay at 40.
    for (int i = 1; i <= 25; ++i)
        EXPECT_EQ(indentationOf(lines[i]), 2u * std::min(i, 20)) << lines[i];
    // The first thread still has its own place after the later ones ran out of new ones.
    EXPECT_EQ(indentationOf(lines[26]), 2u);
}

TEST(LogFormatting, FormFeedCodesAreRemovedUpToTheEndOfTheText) {
    struct Case {
        std::string text;
        std::string logged;
    };
    // A form feed takes the character after it along, and a 'c' there takes two more, so "a\fcXYb"
    // loses four characters. A code cut short by the end of the text loses what there is of it:
    // "a\fcX" gives "a".
    const Case cases[] = {
        {"a\fcXYb", "ab"}, {"ab\f", "ab"},     {"a\fxb", "ab"}, {"a\fc", "a"},      {"a\fcX", "a"},
        {"\f\fab", "ab"},  {"plain", "plain"}, {"", ""},        {"\fcXY\fcZW", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripLogFormatting(c.text), c.logged) << c.text;
}

TEST(LogChannels, OnlyChannelZeroCanBeOn) {
    EXPECT_FALSE(isLogEnabled(1));
    EXPECT_FALSE(isLogEnabled(-3));
    EXPECT_EQ(&logChannel(1), &logChannel(7));
    EXPECT_NE(&logChannel(0), &logChannel(1));
    // Nothing to compare here: the calls only have to return quietly on a channel that is off.
    logString(1, "nothing");
    logFormat(1, "%s", "nothing");
}

TEST_F(LogFile, TraceLogOfAProcessWithItsFolder) {
    fs::create_directories(folder);
    // The helper starts after the folder exists, and its file is read only after it has reported
    // "logged" and ended.
    test::HelperProcess logger({ME_OBJECT_HELPER, "log"});
    ASSERT_EQ(logger.readLine(), "logged");
    logger.closeInput();
    logger.wait();
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    // rfind with position 0 tries only the start of the name, which makes this a prefix test.
    EXPECT_EQ(files[0].filename().string().rfind("me_object_helper_", 0), 0u);
    const std::vector<std::string> lines = linesOf(files[0]);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(messageOf(lines[1]), "entering");
    EXPECT_EQ(messageOf(lines[2]), "value 42 and text");
    EXPECT_EQ(messageOf(lines[3]), "plain");
    EXPECT_EQ(messageOf(lines[4]), "leaving");
}

} // namespace
} // namespace me
