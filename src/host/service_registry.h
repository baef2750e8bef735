#pragma once

#include "host/host_abi.h"

#include <cstdint>
#include <map>

namespace me {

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

// True when the host's result is 0 or positive; otherwise reports it (module 212, the caller's
// line) and returns false.
bool checkHostResult(std::int32_t result, int line);

// Outcome of a node-access call: made and succeeded, failed (reported, or skipped because an
// error was pending), or failed with a code the caller tolerates (not reported).
enum class NodeCallResult { kOk = 0, kFailed = 1, kTolerated = 2 };
NodeCallResult classifyNodeResult(std::int32_t result, int line, bool toleratesNotFound);

// Calls one function of a service table when the thread's error context is clear.
template <typename S, typename... A>
NodeCallResult nodeAccessCall(abi::HostTable table, int line, bool toleratesNotFound, A... args);

} // namespace me

#include "host/host_report.h"

namespace me {

template <typename S, typename... A>
NodeCallResult nodeAccessCall(abi::HostTable table, int line, bool toleratesNotFound, A... args) {
    if (errorPending())
        return NodeCallResult::kFailed;
    auto fn = abi::slotFunction<S>(table);
    if (!fn)
        return NodeCallResult::kFailed;
    return classifyNodeResult(fn(args...), line, toleratesNotFound);
}

} // namespace me
