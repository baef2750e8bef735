/*
 * Carries a problem report from one run of the process to a later one in a JSON file.
 * buildReportFilePath puts this run's path into the record, and ReportRecord::write then saves or
 * deletes that file as the record stands or is withdrawn. At a later start, findNewestReportFile
 * picks the newest file by the time in its name, loads it with readReportRecord and clears the
 * others. File names and search wildcards come from one builder, so the next run can find what
 * this one wrote.
 */
#include "files/report_files.h"

#include "files/key_value_document.h"
#include "messages/platform.h"
#include "platform/folder_listing.h"
#include "platform/process_info.h"
#include "platform/user_folders.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/string_helpers.h"
#include "runtime/text/time_text.h"

namespace me {
namespace {

constexpr const char* kReportsFolderName = "reports";
// The h text of report file names: what kind of report the file keeps.
constexpr const char* kReportKind = "stall";
// The date-time at the start of a name, to the second.
constexpr int kNameTimeLength = 19;
constexpr int kReportDecimalPlaces = 3;

namespace key {
// Shared by write and readReportRecord: a key renamed here makes files from earlier runs read as
// defaults.
constexpr const char* code = "code";
constexpr const char* detail = "detail";
constexpr const char* module = "module";
constexpr const char* line = "line";
constexpr const char* tag = "tag";
constexpr const char* message = "message";
constexpr const char* report = "report";
} // namespace key

juce::String fromUtf8(const std::string& text) {
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

juce::String nameFrom(StoredMessage pattern, std::uint32_t effectId, const std::string& time) {
    return fromUtf8(LocalizedText(pattern)
                        .argString('d', time)
                        .argString('p', tagText(effectId))
                        .argString('h', kReportKind)
                        .text());
}

// A report file while it is being read: out of the search pattern's reach.
constexpr const char* kReadingExtension = ".reading";

// Swaps the extension just as withFileExtension does for the moved file, so a wildcard ending in
// "_stall.json" becomes one ending in "_stall.reading".
std::string readingPattern(std::uint32_t effectId) {
    return (reportSearchPattern(effectId).upToLastOccurrenceOf(".", false, false) +
            kReadingExtension)
        .toStdString();
}

// The document stores signed integers, so the bits are kept and the sign is not: 0xFFFFFFFF is
// written as -1, and readReportRecord casts it back.
std::int32_t asInt(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

} // namespace

juce::File reportsFolder() {
    return applicationDataFolder(0).getChildFile(kReportsFolderName);
}

// Built on the process start time, so repeated calls in one process give the same name and a later
// write replaces the earlier file.
juce::String reportFileName(std::uint32_t effectId) {
    return nameFrom(msg::kReportFileName, effectId,
                    formatDateTimeMs(ProcessInfo::instance().startMs()));
}

juce::String reportSearchPattern(std::uint32_t effectId) {
    return nameFrom(msg::kReportSearchPattern, effectId, {});
}

bool buildReportFilePath(ReportRecord& record, std::uint32_t effectId, const juce::File& folder) {
    if (effectId == 0)
        return false;
    // Set before the folder is checked, so the path is filled in even when the result is false.
    record.file = folder.getChildFile(reportFileName(effectId)).getFullPathName();
    if (folder.isDirectory())
        return true;
    return !folder.exists() && folder.createDirectory().wasOk();
}

bool findNewestReportFile(ReportRecord& record, const juce::File& folder, std::uint32_t effectId) {
    const FolderFiles listed = listFolderFiles(folder, reportSearchPattern(effectId).toStdString());
    // A name that is not text is no report of ours, and no later start could read it either.
    removeFolderEntries(folder, listed.unreadableNames);
    // A file that was being read when its reader died is not read again.
    for (const juce::File& left : listFolderFiles(folder, readingPattern(effectId)).files)
        left.deleteFile();

    // A time that does not parse reads as 0, so such a name is never chosen as the newest.
    juce::int64 best = 0;
    const juce::File* newest = nullptr;
    for (const juce::File& file : listed.files) {
        // The milliseconds are cut off: of two files from the same second, the first one listed
        // wins.
        const juce::int64 time =
            juce::Time::fromISO8601(file.getFileName().substring(0, kNameTimeLength))
                .toMilliseconds();
        if (time != 0 && time > best) {
            best = time;
            newest = &file;
        }
    }
    if (!newest)
        return false;
    // Moved aside first, so that a file which takes its reader down is gone at the next start.
    const juce::File reading = newest->withFileExtension(kReadingExtension);
    // When the move fails nothing is read, since reading in place would leave the file to be
    // picked again after a crash.
    const bool read = newest->moveFileTo(reading) && readReportRecord(record, reading);
    reading.deleteFile();
    // The list still holds the newest file's old name, so this also removes it when the move
    // failed.
    for (const juce::File& file : listed.files)
        file.deleteFile();
    return read;
}

bool readReportRecord(ReportRecord& record, const juce::File& file) {
    KeyValueDocument doc;
    if (!doc.readFile(file))
        return false;
    const auto number = [&doc](const char* key, std::uint32_t fallback) {
        const std::optional<std::int32_t> value = doc.getInt(key, KeyPresence::kOptional);
        return value ? static_cast<std::uint32_t>(*value) : fallback;
    };
    const auto text = [&doc](const char* key) {
        return doc.getStdString(key, KeyPresence::kOptional).value_or(std::string());
    };
    // Only the error and the report text are loaded; pending, file and the change counters keep
    // their values, so loading does not make a record stand.
    record.error.set(ErrorCode{number(key::code, 0)}, number(key::detail, kNoDetail),
                     ModuleId{number(key::module, 0)}, SourceLine(number(key::line, 0)),
                     number(key::tag, 0), ErrorText().setMessage(text(key::message)));
    record.reportText = fromUtf8(text(key::report));
    return true;
}

void ReportRecord::write() {
    // Counters rather than the flag are compared: a report raised and withdrawn between two writes
    // still moves changes, and the file is deleted to be sure.
    if (changes == written)
        return;
    const juce::File target(file);
    if (pending) {
        KeyValueDocument doc;
        doc.setInt(key::code, asInt(error.code));
        doc.setInt(key::detail, asInt(error.detail));
        doc.setInt(key::module, asInt(static_cast<std::uint32_t>(error.module)));
        doc.setInt(key::line, asInt(error.line));
        doc.setInt(key::tag, asInt(error.tag));
        doc.setString(key::message, error.text);
        doc.setString(key::report, reportText);
        doc.writeFile(target, kReportDecimalPlaces, false);
    } else {
        target.deleteFile();
    }
    // Counts as up to date even when the file could not be written or deleted, so the next attempt
    // comes only after another change.
    written = changes;
}

} // namespace me
