#include "host/service_registry.h"

#include "host/host_report.h"

namespace me {

abi::HostTable ServiceRegistry::get(const abi::ServiceId& service) {
    Entry& entry = entries_[service.id];
    if (!entry.table) {
        if (!basic_) {
            reportError(71011, kNoDetail, kModuleHostServices, 159);
        } else {
            abi::HostTable table = nullptr;
            auto acquire = abi::slotFunction<abi::slot::Acquire>(basic_);
            if (acquire && acquire(service.name, service.version, &table) == 0 && table) {
                entry = {service.name, service.version, table};
            } else {
                reportError(70000 + std::int32_t(service.id), kNoDetail, kModuleHostServices, 164);
            }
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

bool checkHostResult(std::int32_t result, int line) {
    if (result >= 0)
        return true;
    reportError(result, kNoDetail, kModuleHostCalls, line);
    return false;
}

NodeCallResult classifyNodeResult(std::int32_t result, int line, bool toleratesNotFound) {
    if (result >= 0)
        return NodeCallResult::kOk;
    if (toleratesNotFound &&
        (result == abi::result::kHostNotFound || result == abi::result::kHostNoValue))
        return NodeCallResult::kTolerated;
    reportError(result, kNoDetail, kModuleHostCalls, line);
    return NodeCallResult::kFailed;
}

} // namespace me
