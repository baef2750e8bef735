#pragma once

#include "host/host_abi.h"
#include "runtime/errors/error_context.h"

#include <cstdint>
#include <initializer_list>
#include <map>

namespace me {

class TraceScope;

// The host service tables of one call, acquired by id on first request and released, each once
// and in ascending id order, when the call ends.
class ServiceRegistry {
public:
    explicit ServiceRegistry(abi::HostTable basicTable) : basic_(basicTable) {}
    ~ServiceRegistry();
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    // The table of the service, or null (reported as 71011 without a basic table, else as
    // 70000 + id). A failed acquisition is retried by the next request.
    abi::HostTable get(const abi::ServiceId& service);
    bool hasBasicTable() const { return basic_ != nullptr; }
    abi::HostTable basicTable() const { return basic_; }

private:
    struct Entry {
        const char* name = nullptr;
        std::uint32_t version = 0;
        abi::HostTable table = nullptr;
    };
    abi::HostTable basic_;
    std::map<std::uint32_t, Entry> entries_;
};

// Reports a service table that lacks a function the plug-in calls: the service cannot be used,
// as if the host had refused it (70000 + id, module 210).
void reportMissingServiceFunction(std::uint32_t serviceId);

// The function in a slot of an acquired service table; null (reported) when the host left the
// slot empty.
template <typename S>
typename S::Pointer serviceFunction(abi::HostTable table) {
    auto fn = abi::slotFunction<S>(table);
    if (table && !fn)
        reportMissingServiceFunction(S::table);
    return fn;
}

// True when the host's result is 0 or positive; otherwise reports it (module 212, the caller's
// line and scope) into `errors`, or the calling thread's context when none is given.
[[nodiscard]] bool checkHostResult(std::int32_t result, SourceLine line, TraceScope& scope,
                                   ErrorContext* errors = nullptr);

// Outcome of a node-access call: made and succeeded, failed (reported, or skipped because an
// error was pending), or failed with a code the caller tolerates (not reported).
enum class NodeCallResult { kOk = 0, kFailed = 1, kTolerated = 2 };
using ToleratedCodes = std::initializer_list<std::int32_t>;
NodeCallResult classifyNodeResult(std::int32_t result, ToleratedCodes tolerated, SourceLine line,
                                  TraceScope& scope);

// A host handle that a node-access call hands out; valid when the host gave one.
struct HostHandle {
    std::uint32_t handle = 0;
    bool valid = false;
};

// Calls one function of a service table unless the thread's error context holds an error.
template <typename S, typename... A>
NodeCallResult nodeAccessCall(abi::HostTable table, ToleratedCodes tolerated, SourceLine line,
                              TraceScope& scope, A... args) {
    if (!currentErrorContext().isClear())
        return NodeCallResult::kFailed;
    auto fn = serviceFunction<S>(table);
    if (!fn)
        return NodeCallResult::kFailed;
    return classifyNodeResult(fn(args...), tolerated, line, scope);
}

// The same for a function that writes a handle through its last argument; a failed call
// leaves no handle behind.
template <typename S, typename... A>
NodeCallResult nodeAccessCall(abi::HostTable table, HostHandle& out, ToleratedCodes tolerated,
                              SourceLine line, TraceScope& scope, A... args) {
    if (!currentErrorContext().isClear())
        return NodeCallResult::kFailed;
    auto fn = serviceFunction<S>(table);
    if (!fn)
        return NodeCallResult::kFailed;
    std::uint32_t handle = 0;
    const std::int32_t result = fn(args..., &handle);
    out = result < 0 ? HostHandle{} : HostHandle{handle, handle != 0};
    return classifyNodeResult(result, tolerated, line, scope);
}

} // namespace me
