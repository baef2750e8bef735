/*
 * Follows render statistics and error summaries into a usage document, out to a status file and
 * back through the collector that reads the files of this process. Most values are checked by
 * writing a document and reading its fields by index. The trace reporter, the diagnostic facts and
 * the default status folder are shared by the tests of one process. The fixtures therefore reset
 * the reporter first, and the collector tests delete the folder when they are done.
 */
#include "effects/effect_catalogue.h"
#include "files/status_files.h"
#include "platform/process_info.h"
#include "report_fixtures.h"
#include "reports/diagnostic_info.h"
#include "reports/report_status_file.h"
#include "reports/usage_record.h"
#include "runtime/text/string_helpers.h"
#include "runtime/text/time_text.h"
#include "test_support.h"
#include "wait_until.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>

namespace me {
namespace {

constexpr std::uint32_t kEffect = makeTag("K7RB");

// A failed read is recorded with the path but does not stop the test, because a fatal assertion
// cannot be used in a function that returns a value.
KeyValueDocument readDocument(const juce::File& file) {
    KeyValueDocument document;
    EXPECT_TRUE(document.readFile(file)) << file.getFullPathName();
    return document;
}

// The key is dereferenced unchecked, so the index must be one that has a key; 10, for instance,
// has none. A missing or non-integer field fails the test and comes back as -1.
std::int32_t intField(const KeyValueDocument& document, std::size_t index) {
    const std::optional<std::int32_t> value = document.getInt(*usageRecordKey(index));
    EXPECT_TRUE(value) << index;
    return value.value_or(-1);
}

// Has the same precondition on the index as intField; a missing field fails the test and comes
// back as an empty string.
std::string textField(const KeyValueDocument& document, std::size_t index) {
    const std::optional<std::string> value = document.getStdString(*usageRecordKey(index));
    EXPECT_TRUE(value) << index;
    return value.value_or(std::string());
}

// Gives a summary with an error set, which is enough for a document to be written even when no
// render was recorded.
ReportSummary activeSummary(std::uint32_t code, std::uint32_t detail, const char* trace) {
    ErrorRecord error;
    error.set(ErrorCode{code}, detail, module::kGpuPasses, SourceLine{7}, traceTag("ReSu"),
              ErrorText());
    ReportSummary summary;
    summary.set(error, trace);
    return summary;
}

class StatusDocument : public ::testing::Test {
protected:
    // The reporter is shared by the whole process, so a report left by an earlier test could
    // otherwise end up in this one's document.
    void SetUp() override { traceReporter().reset(); }

    test::TempDir folder;
    // Must stay below folder: members are built in declaration order, and this initializer already
    // uses the folder's path.
    ReportStatusFile status{kEffect, juce::File(folder.path().string())};
    const juce::File& file() const { return status.paths().ownFile; }
};

TEST_F(StatusDocument, IsWrittenOnRefreshOnlyAfterARender) {
    ASSERT_TRUE(status.paths().ok);
    status.refresh();
    EXPECT_FALSE(file().exists());

    // The flag and the last argument together choose the render counter: true with 1 is read back
    // as kOpenClCommandRenders, false with 2 as kCudaOtherRenders.
    status.statistics().record({1920, 1080}, 0.5f, true, 1);
    status.refresh();
    ASSERT_TRUE(file().existsAsFile());
    const KeyValueDocument document = readDocument(file());
    EXPECT_EQ(intField(document, usage::kLargestWidth), 1920);
    EXPECT_EQ(intField(document, usage::kOpenClCommandRenders), 1);
    EXPECT_EQ(textField(document, usage::kPluginVersion), "26.3.0.0");
    EXPECT_EQ(textField(document, usage::kSystemName), diagnosticInfo().snapshot().systemName);
    // Indexes can have gaps: 10 lies among them without a key, and kFieldCount is past the last
    // one.
    EXPECT_FALSE(usageRecordKey(10).has_value());
    EXPECT_FALSE(usageRecordKey(usage::kFieldCount).has_value());
    // One line.
    EXPECT_FALSE(file().loadFileAsString().trimEnd().containsChar('\n'));
}

TEST_F(StatusDocument, CarriesTheStallWhileItLasts) {
    // No render is recorded here, so it is the stall alone that makes the refresh write a file.
    status.setStall(activeSummary(11002, kNoDetail, "AMAC\n"));
    status.refresh();
    EXPECT_EQ(textField(readDocument(file()), usage::kStallTrace), "AMAC\n");

    status.clearStall();
    status.refresh();
    const KeyValueDocument document = readDocument(file());
    // Without a stall or an error both traces should hold the same text, so the two fields are
    // compared with each other and not with a fixed string.
    EXPECT_EQ(textField(document, usage::kStallTrace), textField(document, usage::kErrorTrace));
    EXPECT_NE(textField(document, usage::kStallTrace), "AMAC\n");
}

TEST_F(StatusDocument, FinishWritesALastTime) {
    status.statistics().record({64, 64}, 1.0f, false, 2);
    // There is no refresh before this, so the render can only have reached the file through
    // finish.
    status.finish();
    EXPECT_EQ(intField(readDocument(file()), usage::kCudaOtherRenders), 1);
}

TEST(StatusDocuments, OnlyThisProcessesAreCollected) {
    const juce::File folder = defaultStatusFolder();
    ReportStatusFile first(makeTag("K7RB")), second(makeTag("X3LD"));
    first.statistics().record({10, 10}, 1.0f, true, 1);
    second.statistics().record({20, 20}, 1.0f, true, 1);
    first.refresh();
    second.refresh();
    // Has this process's start time but a process id one higher, so the id alone must keep the
    // file out of the collection. If it were taken in, 30 would appear among the widths.
    const juce::String otherProcess =
        juce::String(formatDateTimeMs(ProcessInfo::instance().startMs())) + "_" +
        juce::String(ProcessInfo::instance().processId() + 1) + "_K7RB.status";
    ASSERT_TRUE(folder.getChildFile(otherProcess).replaceWithText("{\"smallestWidth\":30}"));

    std::vector<std::int32_t> widths;
    for (const KeyValueDocument& document : collectStatusDocuments())
        widths.push_back(intField(document, usage::kSmallestWidth));
    // The test does not depend on the order in which the documents are collected.
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<std::int32_t>{10, 20}));
    // The next test counts the documents in this same folder exactly, so files left here would
    // upset it.
    folder.deleteRecursively();
}

TEST(StatusDocuments, AnUnreadableDocumentGivesAnEmptyEntry) {
    const juce::File folder = defaultStatusFolder();
    ReportStatusFile readable(makeTag("K7RB"));
    readable.statistics().record({10, 10}, 1.0f, true, 1);
    readable.refresh();
    const juce::String whole = readable.paths().ownFile.loadFileAsString();
    const unsigned char binary[] = {0x00, 0xff, 0xfe, '{', 0x80, 0x00, '"', 0x1b};
    // 200 * 1024 gives 204800 opening brackets, enough to exhaust the stack of a parser that went
    // one call deeper for each.
    const std::string guardBypass = "{\"a\":-',\"b\":" + std::string(200 * 1024, '[');
    // Each tag becomes part of a file name, so the tags must differ or two entries would share a
    // file. Sizes are passed explicitly because the contents may hold zero bytes; the 7 for MINS
    // ends the text right after the minus sign.
    const std::pair<const char*, juce::MemoryBlock> unreadable[] = {
        {"TRNC", juce::MemoryBlock(whole.toRawUTF8(), whole.getNumBytesAsUTF8() / 2)},
        {"BINY", juce::MemoryBlock(binary, sizeof binary)},
        {"EMTY", juce::MemoryBlock()},
        {"GARD", juce::MemoryBlock(guardBypass.data(), guardBypass.size())},
        {"MINS", juce::MemoryBlock("{\"a\": -", 7)},
        {"BOMO", juce::MemoryBlock("\xEF\xBB\xBF", 3)},
    };
    for (const auto& [effect, bytes] : unreadable) {
        const juce::File file =
            folder.getChildFile(statusFileName(makeTag(effect), ProcessInfo::instance().startMs()));
        // Not replaceWithData, which deletes the file for no bytes.
        ASSERT_TRUE(file.create() && file.appendData(bytes.getData(), bytes.getSize())) << effect;
    }

    // Matches this process's pattern, but is no text: skipped, never decoded.
    const std::string notText = folder.getFullPathName().toStdString() + "/" +
                                readable.paths().ownFileName.toStdString() + "\x80.status";
    // The temporary stream closes at the end of the statement, before the collection starts. Its
    // success is not checked, since the expected count is the same if the file system refuses the
    // name.
    std::ofstream(notText) << "{}";

    const std::vector<KeyValueDocument> documents = collectStatusDocuments();
    // One readable document plus the six unreadable ones. An unreadable file still takes up an
    // entry, recognised below by its lack of keys.
    ASSERT_EQ(documents.size(), 7u);
    int empty = 0;
    for (const KeyValueDocument& document : documents) {
        if (document.keys().empty())
            ++empty;
        else
            EXPECT_EQ(intField(document, usage::kSmallestWidth), 10);
    }
    EXPECT_EQ(empty, 6);
    folder.deleteRecursively();
}

TEST(StatusDocuments, TheMaintenanceWorkerOutlivesItsOwnerSafely) {
    auto status = std::make_unique<ReportStatusFile>(kEffect);
    if (!status->startMaintenance())
        GTEST_SKIP() << "this process does not hold the shared resource";
    // The future has to be moved out first, because the next statement destroys the object that
    // holds it.
    std::future<std::int32_t> done = std::move(status->maintenance());
    status.reset(); // the worker keeps its own inputs and stops at its next look at cancel
    ASSERT_TRUE(test::waitUntilReady(done));
    EXPECT_EQ(done.get(), 0);
}

class Statistics : public ::testing::Test {
protected:
    void SetUp() override { traceReporter().reset(); }
    RenderStatistics statistics;
};

TEST_F(Statistics, NothingToWriteWithoutARenderOrAReport) {
    KeyValueDocument document;
    EXPECT_FALSE(statistics.write(ReportSummary(), ReportSummary(), document));
    EXPECT_TRUE(document.keys().empty());
    // An active error summary is reason enough to write, although no render was recorded.
    EXPECT_TRUE(statistics.write(activeSummary(808004, kNoDetail, "x"), ReportSummary(), document));
}

TEST_F(Statistics, FrameSizes) {
    statistics.record({1920, 1080}, 1, true, 1);
    statistics.record({1280, 720}, 1, true, 1);
    statistics.record({1920, 1080}, 1, true, 1);
    RenderStatistics::Counts counts = statistics.counts();
    EXPECT_EQ(counts.smallestSize, RenderStatistics::Size(1280, 720));
    EXPECT_EQ(counts.largestSize, RenderStatistics::Size(1920, 1080));
    EXPECT_EQ(mostFrequentSize(counts.sizes), RenderStatistics::Size(1920, 1080));

    // A tie goes to the smaller second dimension.
    statistics.record({100, 2000}, 1, true, 1);
    statistics.record({100, 2000}, 1, true, 1);
    // All three sizes now have a count of 2, so only the tie rule decides, and 720 is the smallest
    // second dimension.
    statistics.record({1280, 720}, 1, true, 1);
    counts = statistics.counts();
    EXPECT_EQ(mostFrequentSize(counts.sizes), RenderStatistics::Size(1280, 720));
    // The second dimension decides, not the area: 100 x 2000 has 200000 pixels against 2073600 for
    // 1920 x 1080, yet it is the largest.
    EXPECT_EQ(counts.largestSize, RenderStatistics::Size(100, 2000));
    EXPECT_EQ(mostFrequentSize({}), RenderStatistics::Size(0, 0));
}

TEST_F(Statistics, RenderValues) {
    statistics.record({1, 1}, 0.0f, true, 1);
    statistics.record({1, 1}, 2.5f, true, 1); // a 0 never stays the smallest
    // NaN and infinity still count as renders, which is why entries[1] reaches 4, but they leave
    // the smallest, largest and most frequent values alone.
    statistics.record({1, 1}, std::nanf(""), true, 1);
    statistics.record({1, 1}, std::numeric_limits<float>::infinity(), true, 1);
    statistics.record({1, 1}, 0.5f, false, 2);
    statistics.record({1, 1}, 0.5f, false, 0);
    const RenderStatistics::Counts counts = statistics.counts();
    EXPECT_EQ(counts.smallestValue, 0.5f);
    EXPECT_EQ(counts.largestValue, 2.5f);
    EXPECT_EQ(counts.values.size(), 3u); // no key for what is not a number
    EXPECT_EQ(mostFrequentValue(counts.values), 0.5f);
    EXPECT_EQ(counts.entries[1], std::make_pair(4, 0));
    EXPECT_EQ(counts.entries[2], std::make_pair(0, 1));
    EXPECT_EQ(counts.entries[0], std::make_pair(0, 1));
    EXPECT_EQ(mostFrequentValue({}), 0.0f);

    KeyValueDocument document;
    ASSERT_TRUE(statistics.write(ReportSummary(), ReportSummary(), document));
    const std::optional<juce::String> text = document.toText(3, true);
    ASSERT_TRUE(text);
    // JSON has no number for NaN or infinity, so parsing the text back checks that neither got
    // into the document.
    KeyValueDocument back;
    EXPECT_TRUE(back.parseText(*text)) << *text; // still a valid document
}

TEST_F(Statistics, ReportedErrorFields) {
    KeyValueDocument document;
    ASSERT_TRUE(
        statistics.write(activeSummary(808004, kNoDetail, "ReSu\n"), ReportSummary(), document));
    EXPECT_EQ(intField(document, usage::kErrorCode), 808004);
    EXPECT_EQ(intField(document, usage::kErrorDetail), 0);
    EXPECT_EQ(intField(document, usage::kErrorModule), std::int32_t(module::kGpuPasses));
    EXPECT_EQ(textField(document, usage::kErrorTrace), "ReSu\n");

    // Writes into the same document again, so the new detail has to replace the 0 that stood for
    // no detail.
    ASSERT_TRUE(statistics.write(activeSummary(808004, 17, "x"), ReportSummary(), document));
    EXPECT_EQ(intField(document, usage::kErrorDetail), 17);
}

TEST_F(Statistics, HostAndEffectFieldsComeFromTheDiagnosticFacts) {
    const EffectDescriptor* module = EffectCatalogue::instance().find(kModuleEffectId);
    ASSERT_NE(module, nullptr);
    // With an empty link text the comparison below could pass without the link ever being written.
    ASSERT_FALSE(module->linkText.empty());
    diagnosticInfo().setHostInfo(*module);
    diagnosticInfo().setHostApplication("host: Tq4x");
    diagnosticInfo().setHostVersion("24.1.7");
    // Host facts alone do not make a document; a render or a report is needed before write returns
    // true.
    statistics.record({8, 8}, 1, true, 1);

    KeyValueDocument document;
    ASSERT_TRUE(statistics.write(ReportSummary(), ReportSummary(), document));
    EXPECT_EQ(textField(document, usage::kEffectLink), module->linkText);
    EXPECT_EQ(textField(document, usage::kHostVersion), "24.1.7");
    EXPECT_EQ(textField(document, usage::kPluginVersionText), "26.3.0.0");
    EXPECT_EQ(textField(document, usage::kHostApplication), "host: Tq4x");
}

TEST(UsageRecordText, LabelsTheFieldsInIndexOrder) {
    KeyValueDocument document;
    // The later index is set first, so the order of the lines below shows that the text follows
    // the indexes and not the order of insertion.
    document.setString(*usageRecordKey(usage::kInstanceCreated), std::string("0h 0m 1s 0ms"));
    document.setString(*usageRecordKey(usage::kPluginVersion), std::string("26.3.0.0"));
    document.setString(*usageRecordKey(usage::kHostApplication), std::string());
    const juce::StringArray lines = juce::StringArray::fromLines(usageRecordText(document));
    ASSERT_EQ(lines.size(), 3) << usageRecordText(document);
    EXPECT_TRUE(lines[0].endsWith(": \"26.3.0.0\"")) << lines[0];
    EXPECT_TRUE(lines[1].endsWith(": \"0h 0m 1s 0ms\"")) << lines[1];
    EXPECT_EQ(usageRecordText(KeyValueDocument::invalid()), juce::String());
}

} // namespace
} // namespace me
