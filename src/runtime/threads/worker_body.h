#pragma once

#include "runtime/text/stored_message.h"

#include <cstdint>
#include <functional>
#include <string>

namespace me {

class ThreadTraceBuffer;

// The log texts a worker writes when it starts and ends.
struct WorkerLogTexts {
    const StoredMessage& start;
    const StoredMessage& end;

    static WorkerLogTexts joined();
    static WorkerLogTexts timed();
};

// The body of a worker that writes into `trace` (its starter's, or one of its own): adopts it,
// opens the scope "Thrd" with the starter's id and the thread's name, names the thread and runs
// the task. Nothing escapes it.
void runAdoptingWorker(ThreadTraceBuffer& trace, std::uint64_t parentId, const std::string& name,
                       const std::function<void()>& task, WorkerLogTexts texts) noexcept;

// Called just before a detached worker's thread is created; a hook that throws stands in for a
// thread the system could not create. For tests; null (the default) calls nothing.
using ThreadCreationHook = void (*)();
ThreadCreationHook setThreadCreationHook(ThreadCreationHook hook);

} // namespace me
