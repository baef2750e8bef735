/*
 * Answers device requests from a private copy of the shared device list. Picking a device and
 * binding a host device both take clientMutex_, refresh, and then look in cache_. The refresh goes
 * through the base class's query, which hands a changed block to onBlockChanged, and that fills
 * cache_. When the query fails or ends pending, the reason is reported and put into the cache as
 * status devices, so the search that follows can return it.
 */
#include "gpu/backends/sharing/shared_gpu_client.h"

#include "gpu/backends/devices/backend_row.h"
#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/gpu_device.h"
#include "gpu/backends/sharing/shared_gpu_session.h"
#include "host/call_context.h"
#include "host/host_abi.h"
#include "runtime/errors/error_codes.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>

namespace me {
namespace {

constexpr SourceLine kListFailedLine{46};
constexpr SourceLine kListPendingLine{50};

// Null means that the framework has no list; pickDeviceWith skips it, which is how the 0 in
// kDefaultPreference drops out.
const DeviceList* listOf(const DeviceCache& cache, std::int32_t framework) {
    switch (framework) {
    case kFrameworkOpenCl:
        return &cache.openClDevices;
    case kFrameworkCuda:
        return &cache.cudaDevices;
    default:
        return nullptr;
    }
}

// A refresh that fails on every frame adds its reason's pair of placeholders only once.
void addStatusDevicesOnce(DeviceCache& cache, PackedStatus status) {
    // The whole status is compared, so a late list followed by a failed one adds a pair for each
    // reason.
    const auto carries = [&](const std::shared_ptr<GpuDevice>& device) {
        return device->status == status;
    };
    if (std::ranges::any_of(cache.openClDevices, carries) ||
        std::ranges::any_of(cache.cudaDevices, carries))
        return;
    cache.addStatusDevices(status);
}

} // namespace

SharedGpuClient::SharedGpuClient(SharedMemoryChannel& channel)
    : SharedChannelUser(channel, std::make_shared<SharedGpuSession>(), kDeviceListSession) {
    if (const BackendRow row = backendRow(kFrameworkOpenCl); row.start)
        row.start();
}

// This may wait for the participant with clientMutex_ held, so other requests to this client queue
// behind it.
void SharedGpuClient::refresh() {
    TraceScope scope("GPES");
    const QueryResult result = query(kAllBlocks, false, nullptr);
    if (result.result == QueryResult::kFailed) {
        currentErrorContext().report(code::kDeviceListFailed, std::uint32_t(result.code),
                                     module::kRuntime, kListFailedLine, scope);
        addStatusDevicesOnce(cache_, {device_status::kSharedListUnavailable, 0});
    } else if (result.result == QueryResult::kPending) {
        currentErrorContext().report(code::kDeviceListPending, kNoDetail, module::kRuntime,
                                     kListPendingLine, scope);
        addStatusDevicesOnce(cache_, {device_status::kSharedListLate, 0});
    }
}

// During a refresh clientMutex_ is already held, so locking it here would deadlock.
void SharedGpuClient::onBlockChanged(BlobReader& reader, ChangeSet*) {
    if (reader.blockId() == kDeviceListBlockId)
        cache_.read(reader);
}

std::shared_ptr<GpuDevice> SharedGpuClient::pickDevice() {
    const std::lock_guard guard(clientMutex_);
    refresh();
    return pickDeviceWith(kDefaultPreference);
}

// Being usable outranks the preference: with {0, 2, 1}, a usable OpenCL device wins over an
// unusable CUDA one in the first pass, and the CUDA one is returned in the second pass if neither
// is usable.
std::shared_ptr<GpuDevice> SharedGpuClient::pickDeviceWith(const Preference& preference) const {
    for (const bool wantUsable : {true, false})
        for (const std::int32_t framework : preference)
            if (const DeviceList* devices = listOf(cache_, framework))
                for (const auto& device : *devices)
                    if (device->usable() == wantUsable)
                        return device;
    // Reached when the lists that the preference names hold no device at all.
    return makePlaceholderDevice({device_status::kNoSharedDevice, 0});
}

std::shared_ptr<GpuDevice> SharedGpuClient::deviceForHost(CallContext& context,
                                                          const void* hostDevice) {
    const std::lock_guard guard(clientMutex_);
    refresh();
    // Read before the checks below, because their placeholder carries it as detail; a null host
    // device gives kNoDetail.
    const std::int32_t hostCode =
        hostDevice ? abi::load<std::int32_t>(hostDevice, abi::gpu_device::kFramework)
                   : std::int32_t(kNoDetail);
    // Only a callback's first argument holds the host's device index.
    if (!hostDevice || context.fromCommandEntry() || !context.effectRef())
        return makePlaceholderDevice({device_status::kHostFrameworkUnknown, hostCode});
    const auto hostIndex =
        std::int32_t(abi::load<std::uint32_t>(context.effectRef(), abi::effect_ref::kDeviceIndex));
    return cache_.deviceForHost(hostDevice, hostIndex);
}

} // namespace me
