/*
 * Checks how a module number and an error code lead to a message entry, and how plain code tables
 * lead to a text. A lookup takes the module's table and then the first range in it that holds the
 * code; a miss gives a default entry instead of an error. The tests therefore tell a hit from a
 * miss by the entry's address. The code and language tables at the end also answer a miss, with
 * the decimal number unless another fallback is given.
 */
#include "runtime/errors/error_context.h"
#include "runtime/errors/error_messages.h"
#include "runtime/text/code_text_table.h"
#include "runtime/text/language_name.h"
#include "runtime/text/message_language.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace me {
namespace {

// Codes with the top bit set are negative as int32: 0x80000005 becomes -2147483643. Without the
// cast, the braced lists below would reject them as narrowing.
constexpr std::int32_t host(std::uint32_t code) {
    return static_cast<std::int32_t>(code);
}

TEST(ErrorMessageTables, EveryReportedCodeFindsAnEntryOfItsModule) {
    std::map<std::uint32_t, std::vector<std::int32_t>> reported = {
        {10,
         {10002, 10005, 10009, 10013, 10017, 11000, 11001, 11002, 11004, 11005, 11007, 11015, 11016,
          11017, 12000}},
        {30, {700000, 700001, 700002}},
        {40, {700001, 700002, 801000, 808000, 808002, 808003, 808004}},
        {50, {90011, 90012, 90013, 90014, 90015, 90016, 90017, 90018, 90019, 90021, 90022}},
        {100, {1, 2, 3, 100, 201, 209, 218, 222, 700, 719, 999}},
        {101, {1, 2, 3, 35, 100, 209, 700, 719, 999}},
        {110, {-1, -4, -5, -11, -30, -36, -38, -54, -63, -1001}},
        {210, {71002, 71008, 71009, 71011, 71013, 71014, 71016, 71017, 71020}},
        {211, {host(0x80000000), host(0x80000001), host(0x80000005), -1}},
        {212, {host(0x80000000), host(0x80000001), host(0x80000005), -2}},
        {213, {host(0x80000000), host(0x80000003), -5}},
    };
    // Appends 70000 to 70021 to the codes already listed for module 210.
    for (std::int32_t service = 0; service <= 21; ++service)
        reported[210].push_back(70000 + service);
    for (const auto& [module, codes] : reported) {
        const ErrorMessageTable& table = errorMessageTable(ModuleId{module});
        for (std::int32_t code : codes) {
            const ErrorMessageEntry& entry = findErrorMessage(code, ModuleId{module});
            // The default entry carries the module number too, so the module check below would not
            // notice a miss; the address does.
            EXPECT_NE(&entry, &table.defaultEntry()) << module << " " << code;
            EXPECT_EQ(entry.module, static_cast<std::int32_t>(module));
            EXPECT_FALSE(errorMessageText(entry).empty()) << module << " " << code;
        }
    }
}

TEST(ErrorMessageTables, SizesAndHintKindsPerModule) {
    struct Expect {
        std::uint32_t module;
        std::size_t entries;
        std::set<std::size_t> hintZero; // 1-based positions
        std::int32_t otherHint;
    };
    // For module 10, entries 24 and 25 must have hint kind 0 and the other 25 entries hint kind 1.
    // Tables without entries skip the inner loop, so their last value is unused, but their default
    // entry is still checked.
    const Expect tables[] = {
        {100, 70, {3}, 1},    {101, 94, {3}, 1}, {10, 27, {24, 25}, 1}, {50, 11, {}, 2},
        {40, 12, {11}, 1},    {120, 0, {}, 0},   {110, 59, {7}, 1},     {30, 4, {4}, 1},
        {210, 12, {4, 9}, 1}, {211, 9, {2}, 1},  {213, 34, {14}, 1},    {212, 5, {1}, 1},
        {200, 0, {}, 0},      {0, 0, {}, 0},
    };
    for (const Expect& e : tables) {
        const ErrorMessageTable& table = errorMessageTable(ModuleId{e.module});
        // Must stop the test on a mismatch, since the loop below indexes up to the expected count
        // and would run past a shorter table.
        ASSERT_EQ(table.entries().size(), e.entries) << e.module;
        for (std::size_t i = 0; i < e.entries; ++i) {
            const ErrorMessageEntry& entry = table.entries()[i];
            EXPECT_EQ(entry.hintKind, e.hintZero.count(i + 1) ? 0 : e.otherHint)
                << e.module << " #" << i + 1;
            EXPECT_LE(entry.firstCode, entry.lastCode) << e.module << " #" << i + 1;
            EXPECT_GE(entry.problemType, 0);
            EXPECT_LE(entry.problemType, 2);
            EXPECT_NE(entry.message, nullptr);
        }
        const ErrorMessageEntry& fallback = table.defaultEntry();
        EXPECT_EQ(fallback.firstCode, 1);
        EXPECT_EQ(fallback.problemType, 2);
        EXPECT_EQ(fallback.hintKind, 1);
        EXPECT_EQ(fallback.module, static_cast<std::int32_t>(e.module));
    }
}

TEST(ErrorMessageTables, RangeBoundsAndModulesWithoutEntries) {
    const ErrorMessageTable& cuda = errorMessageTable(module::kCudaDriver);
    // Both bounds belong to the range. As the first match wins, this also shows that no earlier
    // range covers a bound of a later one.
    for (const ErrorMessageEntry& entry : cuda.entries()) {
        EXPECT_EQ(&cuda.find(entry.firstCode), &entry);
        EXPECT_EQ(&cuda.find(entry.lastCode), &entry);
    }
    EXPECT_EQ(&cuda.find(0), &cuda.defaultEntry()); // below the first range
    // Module 7 has no table of its own and shares the one of module 0.
    EXPECT_EQ(&errorMessageTable(ModuleId{7}), &errorMessageTable(ModuleId{0}));
    EXPECT_EQ(&findErrorMessage(11001, ModuleId{7}), &defaultErrorMessageEntry());
    // 11001 and 808004 have entries in modules 10 and 40, but a lookup does not reach into another
    // module's table.
    for (std::int32_t code : {0, 1, 11001, 808004, -5}) {
        EXPECT_EQ(&findErrorMessage(code, ModuleId{120}),
                  &errorMessageTable(ModuleId{120}).defaultEntry());
        EXPECT_EQ(&findErrorMessage(code, ModuleId{200}),
                  &errorMessageTable(ModuleId{200}).defaultEntry());
    }
}

TEST(ErrorMessageTable, EarlierOverlappingRangeWins) {
    static const std::uint8_t kNone[] = {0};
    static const StoredMessage kMessage{kNone, 0};
    // The ranges share 15 to 20, and the fourth value, the problem type, tells them apart: 15
    // gives type 0 from the first, 21 gives type 1 from the second. 9 and 31 lie outside both and
    // give the default entry, which has first code 1 and module 42.
    const ErrorMessageTable table(42, {{10, 20, 0, 0, &kMessage, 1}, {15, 30, 0, 1, &kMessage, 1}});
    EXPECT_EQ(table.find(15).problemType, 0);
    EXPECT_EQ(table.find(21).problemType, 1);
    EXPECT_EQ(table.find(9).firstCode, 1);
    EXPECT_EQ(table.find(31).module, 42);
}

TEST(CodeTextTable, RowsAndFallback) {
    static constexpr CodeTextRow kRows[] = {{1, "one"}, {-2, "minus two"}, {1, "shadowed"}};
    constexpr CodeTextTable table(kRows);
    EXPECT_EQ(table.text(1), "one");
    EXPECT_EQ(table.text(-2), "minus two");
    EXPECT_EQ(table.text(-17), "-17");
    std::string text;
    // A miss returns false but still fills the text through the fallback.
    EXPECT_FALSE(table.find(5, text, [](std::int32_t c) { return "#" + std::to_string(c); }));
    EXPECT_EQ(text, "#5");
    EXPECT_TRUE(table.find(1, text));
    EXPECT_EQ(text, "one");
    // An empty fallback is not replaced by the decimal one: calling it on a miss throws.
    EXPECT_THROW(table.text(9, CodeTextFallback()), std::bad_function_call);
}

TEST(LanguageName, RowsAndDecimalFallback) {
    EXPECT_EQ(languageTable().rows().size(), 3u);
    EXPECT_EQ(languageName(1), languageTable().rows()[0].text);
    EXPECT_EQ(languageName(17), "17");
    // Without a user's choice, languages 0 and 2 read as language 1.
    EXPECT_EQ(currentLanguageName(), languageName(currentLanguage()));
}

} // namespace
} // namespace me
