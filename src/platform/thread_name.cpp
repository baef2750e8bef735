#include "platform/thread_name.h"

#include <pthread.h>

namespace me::platform {

std::string_view fitThreadName(std::string_view name) {
    if (name.size() <= kMaxThreadNameBytes)
        return name;
    std::size_t end = kMaxThreadNameBytes;
    // Back up over continuation bytes (10xxxxxx) to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

void setCurrentThreadName(std::string_view name) {
    const std::string fitted(fitThreadName(name));
    pthread_setname_np(pthread_self(), fitted.c_str());
}

std::string currentThreadName() {
    char buffer[kMaxThreadNameBytes + 1] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0)
        return {};
    return buffer;
}

} // namespace me::platform
