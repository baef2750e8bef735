/*
 * Answers who the process, thread and user are, and works out when a process started from the text
 * files under /proc. The start time is given there in clock ticks since boot, so
 * processStartTime() adds it to the boot time from /proc/stat. Boot time and tick rate are read
 * once and kept for the life of the process, which gives every lookup the same base.
 */
#include "platform/process.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace me::platform {
namespace {

// Reads a small /proc file whole. Returns the errno of the failure, or 0.
int readProcFile(const char* path, std::string& text) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    text.clear();
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved first because close may change it.
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        // A longer text is cut after the chunk that passes the limit and still counts as read.
        if (text.size() > 65536)
            break;
    }
    ::close(fd);
    return 0;
}

// Seconds since 1970 at which the system booted, or -1.
std::int64_t bootTimeSeconds() {
    static const std::int64_t seconds = [] {
        std::string text;
        if (readProcFile("/proc/stat", text) != 0)
            return std::int64_t{-1};
        // The leading newline ties the match to the start of a line; newline, "btime" and blank
        // are the 7 characters skipped below.
        const std::size_t at = text.find("\nbtime ");
        if (at == std::string::npos)
            return std::int64_t{-1};
        std::int64_t value = -1;
        const char* begin = text.data() + at + 7;
        // When no number follows, from_chars leaves value at -1, which callers take as failure.
        std::from_chars(begin, text.data() + text.size(), value);
        return value;
    }();
    return seconds;
}

std::int64_t ticksPerSecond() {
    static const std::int64_t hz = [] {
        const long value = sysconf(_SC_CLK_TCK);
        return value > 0 ? std::int64_t{value} : std::int64_t{100};
    }();
    return hz;
}

} // namespace

std::uint32_t processId() {
    return static_cast<std::uint32_t>(::getpid());
}

std::uint64_t currentThreadId() {
    return static_cast<std::uint64_t>(::gettid());
}

std::uint32_t userId() {
    return static_cast<std::uint32_t>(::geteuid());
}

// In "7 (a) b) S 1 ..." the last ')' is the one after b, so field 3 is "S". The result is false
// when the text ends before field 22.
bool parseProcessStartTicks(std::string_view text, std::uint64_t& ticks) {
    // The command name in parentheses may hold blanks and ')'; the fields after the last ')'
    // start with field 3 (state), so the start time (field 22) is the 20th of them.
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos)
        return false;
    std::size_t pos = close + 1;
    for (int field = 3; field <= 22; ++field) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        const std::size_t end = text.find(' ', pos);
        const std::string_view token =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (token.empty())
            return false;
        if (field == 22) {
            const auto [ptr, ec] =
                std::from_chars(token.data(), token.data() + token.size(), ticks);
            // The whole field must be digits: "12x" is refused, though ticks has already been set
            // to 12.
            return ec == std::errc() && ptr == token.data() + token.size();
        }
        pos += token.size();
    }
    return false;
}

ProcessStartTime processStartTime(std::uint32_t pid) {
    // Process ids are signed 32-bit numbers, so larger values cannot name a process.
    if (pid == 0 || pid > 0x7FFFFFFFu)
        return {ProcessLookup::kNoSuchProcess, 0};
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::string text;
    // The process may end between the open and the read, which then fails with ESRCH, so that
    // counts as no such process too.
    if (const int error = readProcFile(path.c_str(), text); error != 0)
        return {error == ENOENT || error == ESRCH ? ProcessLookup::kNoSuchProcess
                                                  : ProcessLookup::kFailed,
                0};
    std::uint64_t ticks = 0;
    const std::int64_t boot = bootTimeSeconds();
    // The bound on ticks keeps the multiplication by 1000 below within 64 bits.
    if (boot < 0 || !parseProcessStartTicks(text, ticks) || ticks > (std::uint64_t{1} << 50))
        return {ProcessLookup::kFailed, 0};
    const std::int64_t hz = ticksPerSecond();
    const auto t = static_cast<std::int64_t>(ticks);
    // Whole seconds and the rest are converted apart: 12345 ticks at 100 per second give 123000 +
    // 450 ms after boot.
    return {ProcessLookup::kRead, boot * 1000 + t / hz * 1000 + t % hz * 1000 / hz};
}

} // namespace me::platform
