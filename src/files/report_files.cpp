#include "files/report_files.h"

#include "files/key_value_document.h"
#include "messages/platform.h"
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

std::int32_t asInt(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

} // namespace

juce::File reportsFolder() {
    return applicationDataFolder(0).getChildFile(kReportsFolderName);
}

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
    record.file = folder.getChildFile(reportFileName(effectId)).getFullPathName();
    if (folder.isDirectory())
        return true;
    return !folder.exists() && folder.createDirectory().wasOk();
}

bool findNewestReportFile(ReportRecord& record, const juce::File& folder, std::uint32_t effectId) {
    const juce::Array<juce::File> files =
        folder.findChildFiles(juce::File::findFiles, false, reportSearchPattern(effectId));
    juce::int64 best = 0;
    juce::File newest;
    for (const juce::File& file : files) {
        const juce::int64 time =
            juce::Time::fromISO8601(file.getFileName().substring(0, kNameTimeLength))
                .toMilliseconds();
        if (time != 0 && time > best) {
            best = time;
            newest = file;
        }
    }
    if (best == 0)
        return false;
    const bool read = readReportRecord(record, newest);
    for (const juce::File& file : files)
        file.deleteFile();
    return read;
}

bool readReportRecord(ReportRecord& record, const juce::File& file) {
    KeyValueDocument doc;
    if (!doc.readFile(file))
        return false;
    std::int32_t code = 0, detail = 0, module = 0, line = 0, tag = 0;
    std::string message, report;
    // A missing or malformed field reads as its fallback: the record is still worth showing.
    (void)doc.getInt(key::code, code, true, 0);
    (void)doc.getInt(key::detail, detail, true, asInt(kNoDetail));
    (void)doc.getInt(key::module, module, true, 0);
    (void)doc.getInt(key::line, line, true, 0);
    (void)doc.getInt(key::tag, tag, true, 0);
    (void)doc.getStdString(key::message, message, true);
    (void)doc.getStdString(key::report, report, true);
    record.error.set(errorCodeFrom(code), static_cast<std::uint32_t>(detail),
                     static_cast<ModuleId>(module), SourceLine(static_cast<std::uint32_t>(line)),
                     static_cast<std::uint32_t>(tag), ErrorText().setMessage(message));
    record.reportText = fromUtf8(report);
    return true;
}

void ReportRecord::write() {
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
    written = changes;
}

} // namespace me
