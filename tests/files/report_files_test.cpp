/*
 * Checks how error reports are kept as JSON files between runs. A ReportRecord writes its own
 * file, readReportRecord() fills a record from one file, and findNewestReportFile() picks the
 * latest file of an effect by the time in its name and clears that effect's files away.
 * loadEarlierReport() does the same for the registered effect in its usual folder. The fixture
 * gives each test a fresh reports folder, except for the last test, which uses the real one.
 */
#include "effects/effect_registry.h"
#include "files/key_value_document.h"
#include "files/report_files.h"
#include "reports/effect_report_files.h"
#include "runtime/errors/error_context.h"
#include "runtime/errors/error_messages.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/string_helpers.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace me {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kEffect = makeTag("MoEf");

juce::File fileAt(const fs::path& path) {
    return juce::File(juce::String::fromUTF8(path.c_str()));
}

// Sets pending and a change count of one, because write() creates a file just for a pending record
// that has changed since it was last written.
ReportRecord pendingRecord(const juce::File& file, std::uint32_t code, const std::string& text) {
    ReportRecord record;
    record.error.set(ErrorCode{code}, 0x1234, module::kRuntime, SourceLine{77}, makeTag("AbCd"),
                     ErrorText().setMessage(text));
    record.reportText = "the whole report";
    record.file = file.getFullPathName();
    record.pending = true;
    record.changes = 1;
    return record;
}

class ReportFiles : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder); }
    // Writes the bytes as they are, so tests can plant damaged content or odd names that write()
    // would not produce.
    void put(const std::string& name, const std::string& content) {
        std::ofstream(folder / name, std::ios::binary) << content;
    }
    bool exists(const std::string& name) const { return fs::exists(folder / name); }

    // Must stay ahead of folder, whose initialiser calls dir.path(); members are initialised in
    // the order of declaration.
    test::TempDir dir;
    fs::path folder = dir.path() / "reports";
};

TEST_F(ReportFiles, NamesStartWithTheTimeAndMatchTheirPatternOnly) {
    const juce::String name = reportFileName(kEffect);
    // The first 19 characters are date and time to the second, as in 2024-01-01T10:00:00.
    EXPECT_TRUE(juce::Time::fromISO8601(name.substring(0, 19)).toMilliseconds() > 0) << name;
    EXPECT_TRUE(name.matchesWildcard(reportSearchPattern(kEffect), false));
    EXPECT_FALSE(name.matchesWildcard(reportSearchPattern(makeTag("Othr")), false));
}

TEST_F(ReportFiles, RecordRoundTripsThroughItsFile) {
    const juce::File file = fileAt(folder / reportFileName(kEffect).toStdString());
    ReportRecord written = pendingRecord(file, 11002, "stalled");
    written.write();
    ASSERT_TRUE(file.existsAsFile());

    ReportRecord read;
    ASSERT_TRUE(readReportRecord(read, file));
    EXPECT_FALSE(read.error.clear);
    EXPECT_EQ(read.error.code, 11002u);
    EXPECT_EQ(read.error.detail, 0x1234u);
    EXPECT_EQ(read.error.module, module::kRuntime);
    EXPECT_EQ(read.error.line, 77u);
    EXPECT_EQ(read.error.tag, makeTag("AbCd"));
    EXPECT_EQ(read.error.text, written.error.text);
    EXPECT_EQ(read.reportText, "the whole report");
    EXPECT_FALSE(read.pending) << "reading leaves the flags and counters alone";
}

TEST_F(ReportFiles, MissingKeysReadAsTheirDefaults) {
    // The line number is a text here, and a wrong kind falls back to the default just as a missing
    // key does.
    put("partial.json", "{\"code\": 11002, \"module\": 10, \"line\": \"not a number\"}");
    ReportRecord record;
    ASSERT_TRUE(readReportRecord(record, fileAt(folder / "partial.json")));
    EXPECT_EQ(record.error.code, 11002u);
    EXPECT_EQ(record.error.detail, kNoDetail);
    EXPECT_EQ(record.error.line, 0u);
    EXPECT_EQ(record.error.text, LocalizedText(*record.error.message->message).text())
        << "an empty message is the table's default text";
    EXPECT_TRUE(record.reportText.isEmpty());
}

TEST_F(ReportFiles, UnreadableFilesLeaveTheRecordAlone) {
    // The length is given because the content begins with a zero byte.
    const std::string binary("\x00\xFF{\"code\"\x80", 9);
    const std::string cases[] = {"", "{\"code\": 1", "[1, 2]", binary, std::string(5000, '{')};
    for (const std::string& content : cases) {
        put("bad.json", content);
        ReportRecord record;
        EXPECT_FALSE(readReportRecord(record, fileAt(folder / "bad.json")));
        // A new record starts out clear, so this shows that a failed read stored nothing in it.
        EXPECT_TRUE(record.error.clear);
    }
}

TEST_F(ReportFiles, NewestOfTheReadableNamesIsLoadedAndAllAreRemoved) {
    const juce::File older = fileAt(folder / "2024-01-01T10:00:00.000_MoEf_stall.json");
    const juce::File newer = fileAt(folder / "2024-06-01T10:00:00.000_MoEf_stall.json");
    pendingRecord(older, 1, "older").write();
    pendingRecord(newer, 2, "newer").write();
    // This name and the 1969 one match the effect's pattern but have no usable time. They are
    // never candidates for loading, yet they go with the rest once a report with a usable time is
    // found.
    put("not-a-time-at-all-x_MoEf_stall.json", "{}");
    put("1969-12-31T23:59:59.000_MoEf_stall.json", "{\"code\": 3}");
    put("2025-01-01T10:00:00.000_Othr_stall.json", "{\"code\": 4}");

    ReportRecord record;
    EXPECT_TRUE(findNewestReportFile(record, fileAt(folder), kEffect));
    EXPECT_EQ(record.error.code, 2u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "only the other effect's file is left";
    EXPECT_TRUE(exists("2025-01-01T10:00:00.000_Othr_stall.json"));
}

// The counterpart of the test above: when no name has a usable time, the function stops before it
// deletes anything.
TEST_F(ReportFiles, NothingIsLoadedOrDeletedWithoutAReadableTime) {
    put("not-a-time-at-all-x_MoEf_stall.json", "{\"code\": 5}");
    put("1969-12-31T23:59:59.000_MoEf_stall.json", "{\"code\": 3}");
    ReportRecord record;
    EXPECT_FALSE(findNewestReportFile(record, fileAt(folder), kEffect));
    EXPECT_TRUE(record.error.clear);
    EXPECT_TRUE(exists("not-a-time-at-all-x_MoEf_stall.json"));
    EXPECT_TRUE(exists("1969-12-31T23:59:59.000_MoEf_stall.json"));
}

TEST_F(ReportFiles, UnreadableNewestIsNotLoadedButEverythingGoes) {
    put("2024-01-01T10:00:00.000_MoEf_stall.json", "{\"code\": 1}");
    // The closing brace is missing. The older file is intact, but there is no falling back to it:
    // one attempt is made on the newest, and then both files are removed.
    put("2024-06-01T10:00:00.000_MoEf_stall.json", "{\"code\": 2");
    ReportRecord record;
    EXPECT_FALSE(findNewestReportFile(record, fileAt(folder), kEffect));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ReportFiles, PlantedFilesAreUnreadableAndGoneAfterOneStart) {
    const std::string planted[] = {
        "{\"a\":-',\"b\":" + std::string(200 * 1024, '['), // passed an earlier parser's guard
        "{\"code\": -",                                    // a trailing minus
        "\xEF\xBB\xBF",                                    // a byte-order mark alone
    };
    for (const std::string& content : planted) {
        put("2024-06-01T10:00:00.000_MoEf_stall.json", content);
        // This name has neither a time nor the effect's tag, and its single byte is not valid
        // UTF-8. It has to go all the same, as the folder must end up empty, which also gives the
        // next round a clean start.
        put("\x80", "{\"code\": 1}");
        put("2024-01-01T10:00:00.000_MoEf_st\xAF"
            "ll.json",
            "{\"code\": 1}");
        ReportRecord record;
        EXPECT_FALSE(findNewestReportFile(record, fileAt(folder), kEffect));
        EXPECT_TRUE(record.error.clear);
        EXPECT_TRUE(fs::is_empty(folder)) << "names that are not text are removed as well";
    }
}

TEST_F(ReportFiles, FileLeftBeingReadIsNotReadAgain) {
    // What a start that died while reading its newest report file leaves behind.
    put("2024-06-01T10:00:00.000_MoEf_stall.reading", "{\"code\": 9}");
    put("2024-01-01T10:00:00.000_MoEf_stall.json", "{\"code\": 1}");
    ReportRecord record;
    EXPECT_TRUE(findNewestReportFile(record, fileAt(folder), kEffect));
    EXPECT_EQ(record.error.code, 1u);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ReportFiles, WriteFollowsThePendingFlagOnlyOnChange) {
    const juce::File file = fileAt(folder / "record.json");
    ReportRecord record = pendingRecord(file, 1, "x");
    record.write();
    ASSERT_TRUE(file.existsAsFile());
    // Deleting the file behind the record's back makes it visible whether the next write() touches
    // the disk.
    file.deleteFile();
    record.write();
    EXPECT_FALSE(file.existsAsFile()) << "unchanged: not written again";

    // Raising the count marks the record as changed, so the same content is written once more.
    record.changes++;
    record.write();
    ASSERT_TRUE(file.existsAsFile());
    // After withdraw() the record no longer wants a file, and the following write() must leave
    // none behind.
    record.withdraw();
    record.write();
    EXPECT_FALSE(file.existsAsFile());
}

TEST_F(ReportFiles, ReportFilePathNeedsAnEffectAndAFolder) {
    ReportRecord record;
    // Zero stands for no effect. The call fails and leaves the record's path empty.
    EXPECT_FALSE(buildReportFilePath(record, 0, fileAt(folder)));
    EXPECT_TRUE(record.file.isEmpty());

    const fs::path missing = dir.path() / "a" / "b" / "reports";
    // The folder and two levels above it do not exist yet, and building the path creates them.
    EXPECT_TRUE(buildReportFilePath(record, kEffect, fileAt(missing)));
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_EQ(juce::File(record.file).getParentDirectory(), fileAt(missing));
    // The name starts with a time, yet a second call is expected to return the same one.
    EXPECT_EQ(juce::File(record.file).getFileName(), reportFileName(kEffect));

    // A plain file already has the folder's name, so the directory cannot be created and the call
    // reports failure.
    put("in-the-way", "x");
    EXPECT_FALSE(buildReportFilePath(record, kEffect, fileAt(folder / "in-the-way")));
}

TEST(EarlierReport, ComesFromTheReportsFolderOfTheRegisteredEffect) {
    const std::uint32_t effect = EffectFactoryRegistry::instance().currentEffectId();
    ASSERT_NE(effect, 0u) << "the module effect registers its factory when the code loads";
    const juce::File folder = reportsFolder();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    ReportRecord stalled;
    // Called without an effect or folder, it takes the registered effect and the usual reports
    // folder, which the next line confirms.
    ASSERT_TRUE(buildReportFilePath(stalled));
    EXPECT_EQ(juce::File(stalled.file).getParentDirectory(), folder);
    stalled.error.set(ErrorCode{11002}, kNoDetail, module::kRuntime, SourceLine{5}, makeTag("AMAC"),
                      {});
    stalled.pending = true;
    stalled.changes = 1;
    stalled.write();

    // A separate record, so that code 11002 can have come from nowhere but the file.
    ReportRecord loaded;
    EXPECT_TRUE(loadEarlierReport(loaded));
    EXPECT_EQ(loaded.error.code, 11002u);
    EXPECT_FALSE(juce::File(stalled.file).exists());
    EXPECT_FALSE(loadEarlierReport(loaded)) << "loading removed it";
    folder.deleteRecursively();
}

} // namespace
} // namespace me
