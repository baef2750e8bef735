/*
 * Gathers the process id, its two text forms and the start time once, on the first call of
 * instance(), and hands them out unchanged afterwards; the thread id is kept per thread in the
 * same way.
 */
#include "platform/process_info.h"

#include "platform/process.h"

#include <chrono>
#include <cstdio>

namespace me {
namespace {

// Widening each char by itself is right for ASCII only, which is what the number formats below
// produce.
std::u16string widen(const char* ascii) {
    std::u16string out;
    for (; *ascii != '\0'; ++ascii)
        out.push_back(static_cast<char16_t>(*ascii));
    return out;
}

} // namespace

const ProcessInfo& ProcessInfo::instance() {
    static const ProcessInfo info;
    return info;
}

ProcessInfo::ProcessInfo() : processId_(platform::processId()) {
    // Ten decimal digits and the terminating null fit.
    char text[16];
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(processId_));
    idText_ = widen(text);
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(processId_));
    idHex_ = widen(text);

    const platform::ProcessStartTime start = platform::processStartTime(processId_);
    if (start.state == platform::ProcessLookup::kRead) {
        startMs_ = start.startMs;
    } else {
        startMs_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    }
}

std::uint64_t cachedThreadId() {
    thread_local const std::uint64_t id = platform::currentThreadId();
    return id;
}

} // namespace me
