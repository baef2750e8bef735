#pragma once

#include <cxxabi.h>

namespace me {

// The value of std::uncaught_exceptions() without its call into the C++ runtime, which costs
// as much as the rest of a trace scope. It reads the same per-thread count: the exception
// globals whose layout the Itanium C++ ABI fixes ({caught exceptions, uncaught count}),
// through a pointer kept per thread. The unwinding tests of TraceScope check it.
inline int uncaughtExceptionCount() noexcept {
    struct ExceptionGlobals {
        void* caughtExceptions;
        unsigned int uncaughtExceptions;
    };
    [[gnu::tls_model(
        "initial-exec")]] static constinit thread_local const ExceptionGlobals* globals = nullptr;
    if (globals == nullptr) [[unlikely]]
        globals = reinterpret_cast<const ExceptionGlobals*>(::abi::__cxa_get_globals());
    return static_cast<int>(globals->uncaughtExceptions);
}

} // namespace me
