#pragma once

#include "gpu/backends/opencl/opencl_api.h"
#include "gpu/backends/opencl/opencl_device_record.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace me {

class DeviceRegistry;

using OpenClDeviceMap = std::map<cl_platform_id, std::vector<cl_device_id>>;
using OpenClRecordList = std::vector<std::shared_ptr<OpenClDeviceRecord>>;

// The devices of every platform, by platform handle: GPU devices, and CPU devices too when the
// CPU switch is on. Failures give fewer entries and are not reported.
OpenClDeviceMap collectOpenClDevices();
using OpenClRecordFiller =
    std::function<void(OpenClDeviceRecord& record, cl_platform_id platform, cl_device_id device)>;
// One filled record per device, keyed by a running index in map order. A device whose record
// cannot be filled (the filler throws) is left out but keeps its index.
OpenClRecordList buildOpenClDeviceRecords(const OpenClDeviceMap& devices,
                                          const OpenClRecordFiller& fill = fillOpenClDeviceRecord);
// Ranks records best first (stable) and renumbers their keys 0, 1, ...
void rankOpenClDeviceRecords(OpenClRecordList& records);
// Discovery: the ranked records of every device, appended to the registry.
void addOpenClDevices(DeviceRegistry& registry);

} // namespace me
