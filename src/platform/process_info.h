#pragma once

#include <cstdint>
#include <string>

namespace me {

// Facts of the own process, read once.
class ProcessInfo {
public:
    static const ProcessInfo& instance();

    std::uint32_t processId() const { return processId_; }
    // Decimal, and eight lower-case hexadecimal digits filled with '0'.
    std::u16string processIdText() const { return idText_; }
    std::u16string processIdHex() const { return idHex_; }
    // When the process started, in ms since 1970 (UTC); the current time when unreadable.
    std::int64_t startMs() const { return startMs_; }

private:
    ProcessInfo();

    std::uint32_t processId_ = 0;
    std::u16string idText_;
    std::u16string idHex_;
    std::int64_t startMs_ = 0;
};

// The system's id of the calling thread, asked of the system once per thread.
std::uint64_t cachedThreadId();

} // namespace me
