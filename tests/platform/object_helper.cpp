// Helper process of the named-object tests. Commands:
//   lock NAME                 take the lock without waiting; print "held" or "busy"
//   write NAME SIZE TEXT      map the section, write TEXT at 0; print "size=N"
//   read NAME SIZE LENGTH     map the section; print "size=N text=..." (or "refused")
//   signal NAME               signal the event
//   start                     print this process's start time as it reads it itself
//   log                       write a scope and two lines to the trace log; print "logged"
// Holders (lock, write) keep their object until their stdin closes.
#include "helper_process.h"
#include "messages/helper_texts.h"
#include "platform/process.h"
#include "runtime/threads/kernel_objects.h"
#include "runtime/trace/log.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "lock" && argc == 3) {
        me::NamedLock lock;
        const bool created = lock.create(argv[2]);
        const me::ScopedLock guard = lock.tryLock(0);
        std::printf("%s\n", !created ? "failed" : guard.ownsLock() ? "held" : "busy");
        std::fflush(stdout);
        me::test::waitForEndOfInput();
        return 0;
    }
    if ((command == "write" || command == "read") && argc == 5) {
        me::SharedSection section;
        if (!section.create(argv[2], std::strtoull(argv[3], nullptr, 10))) {
            std::printf("failed\n");
            return 1;
        }
        if (command == "write") {
            const std::string text = argv[4];
            section.write(0, text.data(), text.size());
            std::printf("size=%llu\n", static_cast<unsigned long long>(section.size()));
            std::fflush(stdout);
            me::test::waitForEndOfInput();
            return 0;
        }
        const auto span = section.bytes(0, std::strtoull(argv[4], nullptr, 10));
        if (span.empty()) {
            std::printf("refused size=%llu\n", static_cast<unsigned long long>(section.size()));
            return 0;
        }
        std::printf("size=%llu text=%.*s\n", static_cast<unsigned long long>(section.size()),
                    static_cast<int>(span.size()), reinterpret_cast<const char*>(span.data()));
        return 0;
    }
    if (command == "signal" && argc == 3) {
        me::NamedEvent event;
        if (!event.create(argv[2]))
            return 1;
        event.signal();
        std::printf("signalled\n");
        std::fflush(stdout);
        me::test::waitForEndOfInput();
        return 0;
    }
    if (command == "start") {
        const auto start = me::platform::processStartTime(me::platform::processId());
        std::printf("%lld\n", static_cast<long long>(start.startMs));
        std::fflush(stdout);
        me::test::waitForEndOfInput();
        return 0;
    }
    if (command == "log") {
        {
            const me::LogScope scope(me::kTraceLogChannel, me::test_msg::kLogEnter,
                                     me::test_msg::kLogLeave);
            me::logFormat(me::kTraceLogChannel, "value %d and %s", 42, "text");
            me::logString(me::kTraceLogChannel, "pl\fcXYain");
        }
        std::printf("logged\n");
        std::fflush(stdout);
        me::test::waitForEndOfInput();
        return 0;
    }
    std::fprintf(stderr, "unknown command\n");
    return 2;
}
