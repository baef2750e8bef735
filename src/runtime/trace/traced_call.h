#pragma once

#include <functional>
#include <string>
#include <type_traits>

namespace me {

class CallContext;
class ErrorContext;

namespace detail {
using TaskThunk = void (*)(void* task);
void runTraced(CallContext* context, TaskThunk thunk, void* task) noexcept;
} // namespace detail

// Runs a host callback's work with a registered trace buffer for the calling thread, so the
// stall monitor watches it and reports dump its trace. An exception the work throws becomes
// error 11001; an error left in the thread's context goes to the trace reporter. The buffer
// is released before this returns; nothing escapes it.
template <class Task>
void runTraced(CallContext* context, Task&& task) {
    using Stored = std::remove_reference_t<Task>;
    detail::runTraced(
        context, [](void* t) { (*static_cast<Stored*>(t))(); },
        const_cast<void*>(static_cast<const void*>(&task)));
}

// Runs the task on a new thread named `name` that writes into the caller's trace and error
// context, and waits for it. A thread that cannot be started raises std::system_error.
void runOnNewThread(const std::string& name, std::function<void()> task);

// Hands the error that a traced call or a detached worker left to the handler: the trace
// reporter's, which the report layer installs when the library loads, or one a test puts in
// its place. Without a handler the error stays in the context.
void handOffThreadErrors(CallContext* context, ErrorContext& errors);
using ThreadErrorHandler = void (*)(CallContext* context, ErrorContext& errors);
// Returns the handler it replaces.
ThreadErrorHandler setThreadErrorHandler(ThreadErrorHandler handler);

} // namespace me
