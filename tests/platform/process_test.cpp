/*
 * Checks process start times, process lookup results and thread ids against the running system,
 * and the parser of the stat text against fixed strings. A helper process supplies a second view
 * of a start time, and a forked child supplies an id whose process has ended.
 */
#include "helper_process.h"
#include "platform/process.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace me::platform {
namespace {

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TEST(ProcessFacts, OwnStartTimeIsReadAndInThePast) {
    const ProcessStartTime own = processStartTime(processId());
    ASSERT_EQ(own.state, ProcessLookup::kRead);
    // A second of slack allows for rounding in the start time; the lower bound expects a test run
    // of under an hour.
    EXPECT_LE(own.startMs, nowMs() + 1000);
    EXPECT_GT(own.startMs, nowMs() - 3600 * 1000);
    EXPECT_EQ(processStartTime(processId()).startMs, own.startMs);
}

TEST(ProcessFacts, AnotherProcessReadsOurStartTimeAsWeDo) {
    test::HelperProcess other({ME_OBJECT_HELPER, "start"});
    // The helper prints its own start time, so reading the line first also proves that it is
    // running when it is looked up.
    const std::string own = other.readLine();
    const ProcessStartTime seen = processStartTime(static_cast<std::uint32_t>(other.pid()));
    ASSERT_EQ(seen.state, ProcessLookup::kRead);
    EXPECT_EQ(std::to_string(seen.startMs), own);
}

TEST(ProcessFacts, EndedProcessIsNotFound) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(0);
    int status = 0;
    // The child must be reaped first, as a zombie still has its entry in /proc.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const ProcessStartTime ended = processStartTime(static_cast<std::uint32_t>(child));
    EXPECT_EQ(ended.state, ProcessLookup::kNoSuchProcess);
    EXPECT_EQ(ended.startMs, 0);
    EXPECT_EQ(processStartTime(0).state, ProcessLookup::kNoSuchProcess);
    EXPECT_EQ(processStartTime(0xFFFFFFFFu).state, ProcessLookup::kNoSuchProcess);
}

TEST(ProcessFacts, ThreadIdsDifferPerThreadAndMainThreadIdIsProcessId) {
    // On Linux the main thread's id equals the process id, so this check must run on the main
    // thread.
    EXPECT_EQ(currentThreadId(), processId());
    std::uint64_t other = 0;
    std::thread([&] { other = currentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, currentThreadId());
}

TEST(ProcessFacts, StatTextParsing) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t ticks;
    };
    // The start ticks are field 22 of the stat text: S is field 3, 1 to 18 fill fields 4 to 21,
    // and 12345 follows.
    const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 12345 99 100";
    const std::string good = "42 (name)" + tail;
    // The name may itself hold spaces and ") S", so fields can only be counted from the last
    // closing bracket.
    const std::string tricky = "42 (a) (b c) S)" + tail;
    const Case cases[] = {
        {good.c_str(), true, 12345},
        {tricky.c_str(), true, 12345},
        {"42 (name) S 1 2 3", false, 0},
        {"42 name S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 12345", false, 0},
        {"42 (name) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 12x45 9", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t ticks = 0;
        EXPECT_EQ(parseProcessStartTicks(c.text, ticks), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ticks, c.ticks) << c.text;
        }
    }
}

} // namespace
} // namespace me::platform
