#pragma once

#include "platform/lock.h"
#include "runtime/text/stored_message.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace me {

class LocalizedText;

// The developer log. Channel 0 is the trace log, written to a log file only when the log folder
// exists in the per-user folder; every other channel is off. A channel stops itself after
// kMaxLogRecords records. Callers test isLogEnabled before they build a text.
inline constexpr int kTraceLogChannel = 0;
inline constexpr std::int32_t kMaxLogRecords = 30000;

class LogChannel;
LogChannel& logChannel(int id);
inline bool isLogEnabled(int id);
void logText(int id, const LocalizedText& text);
void logString(int id, std::string_view text);
void logFormat(int id, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes the enter text when made and the leave text when destroyed, both only when the channel
// was on when it was made. The texts are built only then.
class LogScope {
public:
    LogScope(int channel, StoredMessage enter, StoredMessage leave);
    ~LogScope();
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

private:
    bool enabled_;
    int channel_;
    StoredMessage leave_;
};

struct LogRecord {
    std::string channel;
    std::string text;
    std::int32_t kind = 1;
    std::int32_t sequence = 0; // the channel's record count before this record
    std::int64_t time = 0;     // ms since process start
    std::uint64_t threadId = 0;
};

// Formats records into lines and appends them to the log file, opened for each line so the
// file can be read, moved or deleted while the plug-in runs.
class LogFileSink {
public:
    static constexpr std::size_t kNameWidth = 10;
    static constexpr std::size_t kMaxIndentedThreads = 20;

    // Mode 2 writes to the desktop folder, any other mode to the log folder of the per-user
    // folder. The folder is never created: making it by hand is how logging is switched on.
    LogFileSink(std::string_view channelName, std::string_view baseName, int mode);
    virtual ~LogFileSink() = default;

    virtual void write(const LogRecord& record);
    bool enabled() const { return enabled_; }
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }

private:
    bool enabled_ = false;
    std::string name_;
    std::string path_;
    std::map<std::uint64_t, std::int32_t> threadIndexes_;
};

class LogChannel {
public:
    // Mode 0: off. Modes 1 and 2: to a log file (LogFileSink). Other modes: off.
    explicit LogChannel(int mode);
    virtual ~LogChannel() = default;

    bool isEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    void write(std::string_view text);
    const std::string& name() const { return name_; }
    const LogFileSink* sink() const { return sink_.get(); }

private:
    std::atomic<bool> enabled_{false};
    Mutex lock_;
    std::int32_t count_ = 0;
    std::unique_ptr<LogFileSink> sink_;
    std::string name_;
};

namespace detail {
// The trace log once it is made: every trace scope and field asks whether it is on, so that
// question is answered inline, without the call and the guard of logChannel.
extern std::atomic<const LogChannel*> traceLogChannel;
} // namespace detail

inline bool isLogEnabled(int id) {
    if (id == kTraceLogChannel)
        if (const LogChannel* channel = detail::traceLogChannel.load(std::memory_order_acquire))
            return channel->isEnabled();
    return logChannel(id).isEnabled();
}

// The text of a record as it goes into the log: form feeds and the characters of their
// formatting codes removed.
std::string stripLogFormatting(std::string_view text);

} // namespace me
