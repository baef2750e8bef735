#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>

namespace me {

// Threads the plug-in starts itself: named, traced, and never left by an exception (one that
// leaves the task becomes error 11001 of the thread whose trace the worker writes).
class WorkerThread {
public:
    // Runs the task on a detached thread that writes into a trace of its own, and waits up to
    // timeoutMs. When it finishes in time, its trace and error are added to the caller's;
    // after the time-out it never touches the caller's trace, and an error it leaves goes to the
    // trace reporter. True when it finished in time; `future` becomes ready when the task ends, in
    // time or late. When the thread cannot be created, the standard thread error
    // (std::system_error) is raised and `future` holds a broken promise.
    static bool runWithTimeout(const std::string& name, std::function<void()> task,
                               std::int64_t timeoutMs, std::future<std::int32_t>& future);

    // Runs the task on a detached thread with a registered trace of its own; an error it
    // leaves goes to the trace reporter. True when `future` holds the worker's future; the
    // thread error is raised as by runWithTimeout.
    static bool startDetached(const std::string& name, std::function<void()> task,
                              std::future<std::int32_t>& future);
};

// Calls the task; an exception leaving it (an empty task included) is reported as error 11001
// into the calling thread's context and gives false.
bool invokeTask(const std::function<void()>& task) noexcept;

// True on the plug-in's detached workers: they may outlive the host call that started them, and
// the host itself, so they never call into the host.
bool onDetachedWorker();

// Waits until no detached worker is running any more, at most the limit: before the library
// is unloaded none may be left in its code. True when none is left.
bool waitForDetachedWorkers(std::chrono::milliseconds limit);

// Names the calling thread for debuggers and system tools.
void setThreadName(const char* name);

} // namespace me
