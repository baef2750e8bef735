/*
 * Turns log calls into lines of a text file. The log functions look up a channel by id,
 * LogChannel::write numbers the record under its lock, and LogFileSink::write formats and appends
 * it. Only channel 0 has a sink; it is built on first use and published through an atomic pointer,
 * which isLogEnabled reads inline. Without the folder the sink stays disabled and texts are
 * dropped.
 */
#include "runtime/trace/log.h"

#include "platform/process_info.h"
#include "platform/user_folders.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/string_helpers.h"
#include "runtime/text/time_text.h"
#include "runtime/trace/log_file_name.h"
#include "runtime/trace/trace_clock.h"
#include "runtime/trace/trace_dump_marks.h"

#include <cstdarg>
#include <cstdio>

#include <juce_core/juce_core.h>

namespace me {
namespace {

// Taken out of the module's file name to give the channel's name ("libmoduleeffect": "effect").
constexpr const char* kRemovedNameText = "libmodule";
constexpr const char* kLogFolderName = "log";
constexpr const char* kFileExtension = ".log";
constexpr std::string_view kHeaderText =
    "Log of the module effect. Columns: time since start, channel, thread, text";
static_assert(kHeaderText.size() == 74);
constexpr const char* kAfterThreadId = ": ";
constexpr const char* kLineEnd = "\n";
constexpr const char* kAppendMode = "a";

constexpr char kFormFeed = '\x0C';

// Gives exactly kNameWidth characters so the columns line up: "effect" gets four spaces, a
// twelve-letter name loses two.
std::string paddedName(std::string_view name) {
    std::string padded(name.substr(0, LogFileSink::kNameWidth));
    padded.resize(LogFileSink::kNameWidth, ' ');
    return padded;
}

// The first replacement ignores case, so "LibModuleEffect" becomes "Effect"; the marker is matched
// exactly.
std::string channelNameOf(const juce::String& base) {
    return base.replace(kRemovedNameText, "", true)
        .replace(juce::String(kOpenScopeMarker.data(), kOpenScopeMarker.size()), "", false)
        .toStdString();
}

} // namespace

std::string stripLogFormatting(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != kFormFeed) {
            out += text[i];
            continue;
        }
        // A form feed takes the next character with it; "c" takes two more, as far as there are.
        const std::size_t codeLength = i + 1 < text.size() && text[i + 1] == 'c' ? 3 : 1;
        // Stops on the last character of the code, as the loop's own increment steps past it. With
        // "A", a form feed and "c12B", i goes from 1 to 4 and "AB" is left.
        i += std::min(codeLength, text.size() - 1 - i);
    }
    return out;
}

LogFileSink::LogFileSink(std::string_view channelName, std::string_view baseName, int mode)
    : name_(paddedName(channelName)) {
    const juce::File folder = mode == 2
                                  ? juce::File::getSpecialLocation(juce::File::userDesktopDirectory)
                                  : applicationDataFolder(0).getChildFile(kLogFolderName);
    const std::string fileName = std::string(baseName) + std::string(kLogFileNameSeparator) +
                                 formatDateTimeMs(ProcessInfo::instance().startMs()) +
                                 kFileExtension;
    path_ = folder.getChildFile(juce::String::fromUTF8(fileName.c_str()))
                .getFullPathName()
                .toStdString();
    enabled_ = folder.isDirectory();
    // The header is written as a record of thread id 0, which takes index 0 in threadIndexes_; the
    // next thread id is therefore indented by two spaces.
    if (enabled_)
        write(LogRecord{name_, std::string(kHeaderText), 1, 0, 0, 0});
}

void LogFileSink::write(const LogRecord& record) {
    // Append mode creates the file again if it was deleted in the meantime. A record whose file
    // cannot be opened is dropped.
    std::FILE* file = std::fopen(path_.c_str(), kAppendMode);
    if (!file)
        return;
    // For example, 3723004 ms is written as 01:02:03.004.
    const std::int64_t time = record.time < 0 ? 0 : record.time;
    std::fprintf(file, "%02lld:%02d:%02d.%03d%c%s%c%8llu%s", static_cast<long long>(time / 3600000),
                 static_cast<int>(time % 3600000 / 60000), static_cast<int>(time % 60000 / 1000),
                 static_cast<int>(time % 1000), kTraceDumpSeparator,
                 paddedName(record.channel).c_str(), kTraceDumpSeparator,
                 static_cast<unsigned long long>(record.threadId), kAfterThreadId);

    // Each thread is indented by two spaces per index, in order of first appearance. The first 20
    // ids get 0 to 19 and keep them; later ones share index 20, which bounds the map.
    std::int32_t index = static_cast<std::int32_t>(kMaxIndentedThreads);
    if (const auto found = threadIndexes_.find(record.threadId); found != threadIndexes_.end())
        index = found->second;
    else if (threadIndexes_.size() < kMaxIndentedThreads)
        index = threadIndexes_[record.threadId] = static_cast<std::int32_t>(threadIndexes_.size());
    std::fprintf(file, "%*s", 2 * index, "");

    const std::string text = stripLogFormatting(record.text);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputs(kLineEnd, file);
    std::fflush(file);
    std::fclose(file);
}

LogChannel::LogChannel(int mode) {
    const juce::String base = pluginFile().getFileNameWithoutExtension();
    name_ = channelNameOf(base);
    // Without a sink enabled_ stays false, and write relies on that: it tests isEnabled before it
    // uses sink_.
    if (mode != 1 && mode != 2)
        return;
    sink_ = std::make_unique<LogFileSink>(name_, base.toStdString(), mode);
    enabled_ = sink_->enabled();
}

void LogChannel::write(std::string_view text) {
    if (!isEnabled())
        return;
    const ScopedLock held = lock_.lock();
    sink_->write(
        LogRecord{name_, std::string(text), 1, count_, msSinceProcessStart(), cachedThreadId()});
    if (++count_ > kMaxLogRecords)
        enabled_ = false;
}

std::atomic<const LogChannel*> detail::traceLogChannel{nullptr};

namespace {
// The pointer is stored after channel is fully built, and the release store pairs with the acquire
// load in isLogEnabled, so a thread that sees the pointer sees a finished channel.
struct PublishedTraceLog {
    LogChannel channel{1};
    PublishedTraceLog() { detail::traceLogChannel.store(&channel, std::memory_order_release); }
    ~PublishedTraceLog() { detail::traceLogChannel.store(nullptr, std::memory_order_relaxed); }
};
} // namespace

LogChannel& logChannel(int id) {
    if (id == kTraceLogChannel) {
        // Built once, on the first call for this id: whether the folder exists is decided then,
        // and a folder made later has no effect until the library is loaded again.
        static PublishedTraceLog traceLog;
        return traceLog.channel;
    }
    static LogChannel disabled(0);
    return disabled;
}

void logText(int id, const LocalizedText& text) {
    logChannel(id).write(text.text());
}

void logString(int id, std::string_view text) {
    logChannel(id).write(text);
}

void logFormat(int id, const char* format, ...) {
    LogChannel& channel = logChannel(id);
    if (!channel.isEnabled())
        return;
    va_list args;
    va_start(args, format);
    const std::string text = formatTextV(format, args);
    va_end(args);
    channel.write(text);
}

LogScope::LogScope(int channel, StoredMessage enter, StoredMessage leave)
    : enabled_(isLogEnabled(channel)), channel_(channel), leave_(leave) {
    if (enabled_)
        logText(channel_, LocalizedText(enter));
}

// If the channel has stopped since the enter text, LogChannel::write drops this one.
LogScope::~LogScope() {
    if (enabled_)
        logText(channel_, LocalizedText(leave_));
}

} // namespace me
