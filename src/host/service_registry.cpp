/*
 * Obtains host service tables through the acquire function of the basic table, keeps them by
 * service id for the life of the registry, and gives them back in the destructor. The free
 * functions turn negative host results into error reports, with classifyNodeResult() first
 * filtering out the codes its caller accepts.
 */
#include "host/service_registry.h"

#include "runtime/errors/error_codes.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>

namespace me {
namespace {

// The lines that a call without a basic table and a refused service report.
constexpr SourceLine kNoBasicTableLine{159};
constexpr SourceLine kServiceRefusedLine{164};

} // namespace

abi::HostTable ServiceRegistry::get(const abi::ServiceId& service) {
    TraceScope scope("AESG");
    // An unknown id gets an empty entry here. It stays empty if acquisition fails, which is what
    // makes the next request try again and the destructor pass it over.
    Entry& entry = entries_[service.id];
    if (!entry.table) {
        ErrorContext& errors = currentErrorContext();
        if (!basic_) {
            errors.report(code::kNoHostTable, kNoDetail, module::kHostServices, kNoBasicTableLine,
                          scope);
        } else {
            abi::HostTable table = nullptr;
            auto acquire = abi::slotFunction<abi::slot::Acquire>(basic_);
            // Success takes a result of 0 and a non-null table; a positive result counts as a
            // refusal here, unlike in checkHostResult(). The name and version are kept because the
            // release call needs them.
            if (acquire && acquire(service.name, service.version, &table) == 0 && table)
                entry = {service.name, service.version, table};
            else
                errors.report(code::serviceRefused(service.id), kNoDetail, module::kHostServices,
                              kServiceRefusedLine, scope);
        }
    }
    return entry.table;
}

ServiceRegistry::~ServiceRegistry() {
    if (!basic_)
        return;
    auto release = abi::slotFunction<abi::slot::Release>(basic_);
    for (const auto& [id, entry] : entries_)
        if (entry.table && release)
            release(entry.name, entry.version);
}

void reportMissingServiceFunction(std::uint32_t serviceId) {
    TraceScope scope("AESG");
    currentErrorContext().report(code::serviceRefused(serviceId), kNoDetail, module::kHostServices,
                                 SourceLine::here(), scope);
}

bool checkHostResult(std::int32_t result, SourceLine line, TraceScope& scope,
                     ErrorContext* errors) {
    if (result >= 0)
        return true;
    (errors ? *errors : currentErrorContext())
        .report(errorCodeFrom(result), kNoDetail, module::kHostCalls, line, scope);
    return false;
}

NodeCallResult classifyNodeResult(std::int32_t result, ToleratedCodes tolerated, SourceLine line,
                                  TraceScope& scope) {
    if (result >= 0)
        return NodeCallResult::kOk;
    // Looked up before checkHostResult(), which would report the code. Only negative results get
    // this far, so listing 0 or a positive code in tolerated has no effect.
    if (std::find(tolerated.begin(), tolerated.end(), result) != tolerated.end())
        return NodeCallResult::kTolerated;
    (void)checkHostResult(result, line, scope); // only to report: known to fail
    return NodeCallResult::kFailed;
}

} // namespace me
