/*
 * Finds the OpenCL devices of the machine and appends a record for each usable one to the
 * registry, best first. addOpenClDevices runs the steps in a fixed order: collect the handles by
 * platform, build the records, rank them, add them. Keys given during building are provisional,
 * since ranking numbers the records again, so nothing should hold on to a key before that.
 */
#include "gpu/backends/opencl/opencl_discovery.h"

#include "gpu/backends/devices/device_registry.h"
#include "gpu/backends/opencl/opencl_device_record.h"
#include "messages/gpu_devices.h"
#include "platform/settings.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"
#include "runtime/threads/worker_thread.h"
#include "runtime/trace/log.h"

#include <algorithm>

namespace me {

OpenClDeviceMap collectOpenClDevices() {
    OpenClApi& cl = openClApi();
    OpenClDeviceMap devices;
    cl_uint count = 0;
    // The usual pair of OpenCL calls: the first asks for the count alone, the second fills a list
    // of that size.
    if (cl.clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0)
        return devices;
    std::vector<cl_platform_id> platforms(count, nullptr);
    if (cl.clGetPlatformIDs(count, platforms.data(), nullptr) != CL_SUCCESS)
        return devices;
    const cl_device_type type = settingEnabled(Setting::kOpenClAcceptCpu)
                                    ? CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU
                                    : CL_DEVICE_TYPE_GPU;
    for (cl_platform_id platform : platforms) {
        cl_uint n = 0;
        // A platform without a matching device reports an error rather than a count of 0, so both
        // cases just move on to the next platform.
        if (cl.clGetDeviceIDs(platform, type, 0, nullptr, &n) != CL_SUCCESS || n == 0)
            continue;
        std::vector<cl_device_id> list(n, nullptr);
        if (cl.clGetDeviceIDs(platform, type, n, list.data(), nullptr) == CL_SUCCESS)
            devices[platform] = std::move(list);
    }
    return devices;
}

OpenClRecordList buildOpenClDeviceRecords(const OpenClDeviceMap& devices,
                                          const OpenClRecordFiller& fill) {
    OpenClRecordList records;
    std::int32_t index = 0;
    for (const auto& entry : devices) {
        const cl_platform_id platform = entry.first; // a plain name: lambdas capture it
        for (cl_device_id device : entry.second) {
            auto record = makeOpenClRecord({index++, kFrameworkOpenCl, 1});
            bool filled = false;
            {
                // Errors raised while filling are dropped with this scope, so one broken driver
                // does not spoil the discovery of the other devices.
                const ErrorScope scope(PendingError::kDrop);
                filled = invokeTask([&] { fill(*record, platform, device); });
            }
            if (filled)
                records.push_back(std::move(record));
        }
    }
    return records;
}

void rankOpenClDeviceRecords(OpenClRecordList& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return ranksBefore(a->info, b->info); });
    // Closes the gaps left by devices that could not be filled: keys 0 and 2 become 0 and 1, in
    // rank order.
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i]->key = {std::int32_t(i), kFrameworkOpenCl, 1};
}

void addOpenClDevices(DeviceRegistry& registry) {
    const LogScope log(kTraceLogChannel, msg::kOpenClDiscoveryStart, msg::kOpenClDiscoveryEnd);
    // Without an OpenCL library the registry stays as it was.
    if (!openClApi().isLoaded())
        return;
    const OpenClDeviceMap devices = collectOpenClDevices();
    if (isLogEnabled(kTraceLogChannel))
        logText(kTraceLogChannel,
                LocalizedText(msg::kOpenClPlatformCount).argUInt64('n', devices.size(), 1, ' '));
    OpenClRecordList records = buildOpenClDeviceRecords(devices);
    rankOpenClDeviceRecords(records);
    for (auto& record : records)
        registry.add(std::move(record));
}

} // namespace me
