/*
 * Sets and reads the calling thread's name through the pthread calls.
 */
#include "runtime/threads/thread_name.h"

#include "runtime/text/string_helpers.h"

#include <pthread.h>

namespace me::platform {

void setCurrentThreadName(std::string_view name) {
    // Cut beforehand because pthread_setname_np refuses a longer name with ERANGE instead of
    // shortening it.
    const std::string fitted(utf8Prefix(name, kMaxThreadNameBytes));
    pthread_setname_np(pthread_self(), fitted.c_str());
}

std::string currentThreadName() {
    char buffer[kMaxThreadNameBytes + 1] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0)
        return {};
    return buffer;
}

} // namespace me::platform
