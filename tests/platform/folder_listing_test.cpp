/*
 * Checks the text, wildcard and folder listing helpers against byte strings and a real temporary
 * folder. The first two tests run tables of cases through pure functions. The last one fills a
 * folder with readable and malformed names, lists it, then hands the malformed names back for
 * removal and lists again. So the raw bytes of a name must survive the trip from listing to
 * removal.
 */
#include "platform/folder_listing.h"
#include "platform/utf8.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace me {
namespace {

namespace fs = std::filesystem;

TEST(Utf8Text, OnlyWellFormedTextWithoutNul) {
    struct Case {
        // A std::string and not a char pointer, since one case holds a NUL in the middle and needs
        // its length of 3 given.
        std::string bytes;
        bool text;
    };
    // The literals are split after a hex escape because a following 'e' would be read as one more
    // hex digit. F4 8F BF BF is U+10FFFF, the last code point, so F4 90 80 80 is the first one out
    // of range.
    const Case cases[] = {
        {"plain", true},
        {"gr\xC3\xBC\xC3\x9F"
         "e \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
         true},
        {"", true},
        {"\x80", false},
        {"a\xAF", false},            // a stray continuation byte
        {"\xC3", false},             // cut short
        {"\xC0\xAF", false},         // overlong '/'
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xF4\x90\x80\x80", false}, // past U+10FFFF
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isUtf8Text(c.bytes), c.text) << testing::PrintToString(c.bytes);
        EXPECT_EQ(utf8Text(c.bytes).has_value(), c.text);
    }
    // Length counts characters, not bytes: ü and ß take two bytes each, so 7 bytes give 5.
    EXPECT_EQ(utf8Text("gr\xC3\xBC\xC3\x9F"
                       "e")
                  ->length(),
              5);
}

TEST(Wildcard, StarsAndQuestionMarks) {
    struct Case {
        const char* name;
        const char* wildcard;
        bool match;
    };
    // The pattern must cover the whole name, and case counts. '?' takes one character, so it spans
    // both bytes of ü. For "aaab" and "*ab" the star has to give way until it holds "aa"; stopping
    // at the first 'a' would miss the match.
    const Case cases[] = {
        {"2024_1_MoEf.status", "*_*_*.status", true},
        {"a_b.status", "*_*_*.status", false},
        {"x.status.old", "*.status", false},
        {"", "*", true},
        {"abc", "a?c", true},
        {"a\xC3\xBC"
         "c",
         "a?c", true},
        {"ac", "a?c", false},
        {"Report.json", "report.json", false},
        {"aaab", "*ab", true},
        {"abc", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesWildcard(c.name, c.wildcard), c.match) << c.name << " " << c.wildcard;
}

TEST(FolderListing, NamesThatAreNotTextAreOnlyKeptForRemoval) {
    const test::TempDir dir;
    const fs::path folder = dir.path() / "listed";
    // A folder whose name fits "*.json", to show that folders are not listed as files.
    fs::create_directories(folder / "sub.json");
    // 0x80 alone is no character; JUCE would read 0xAF as '/' and lose the file.
    const std::string notText[] = {"\x80", std::string(120, '\x80') + ".json",
                                   "a\xAF"
                                   "b.json"};
    for (const std::string& name : notText)
        std::ofstream(folder / name) << "{}";
    std::ofstream(folder / "one.json") << "{}";
    std::ofstream(folder / "gr\xC3\xBC\xC3\x9F"
                           "e.json")
        << "{}";
    std::ofstream(folder / "other.txt") << "x";
    // The link's target does not exist, yet the link itself must be listed.
    fs::create_symlink(folder / "missing", folder / "dangling.json");

    const juce::File listedFolder(juce::String::fromUTF8(folder.c_str()));
    FolderFiles found = listFolderFiles(listedFolder, "*.json");
    std::vector<juce::String> names;
    for (const juce::File& file : found.files) {
        EXPECT_EQ(file.getParentDirectory(), listedFolder);
        names.push_back(file.getFileName());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<juce::String>{"dangling.json",
                                                juce::String::fromUTF8("gr\xC3\xBC\xC3\x9F"
                                                                       "e.json"),
                                                "one.json"}));
    // Directory order is unspecified, so both sides are sorted before comparing. "\x80" is
    // expected although it does not fit "*.json": malformed names are reported whatever the
    // wildcard.
    std::sort(found.unreadableNames.begin(), found.unreadableNames.end());
    std::vector<std::string> expected(std::begin(notText), std::end(notText));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found.unreadableNames, expected);

    removeFolderEntries(listedFolder, found.unreadableNames);
    // Listing with "*" shows that none of the malformed names is left, while the checks below show
    // that readable entries stayed.
    EXPECT_TRUE(listFolderFiles(listedFolder, "*").unreadableNames.empty());
    EXPECT_TRUE(fs::exists(folder / "one.json"));
    EXPECT_TRUE(fs::is_directory(folder / "sub.json"));

    EXPECT_TRUE(
        listFolderFiles(juce::File(listedFolder.getChildFile("absent")), "*").files.empty());
}

} // namespace
} // namespace me
