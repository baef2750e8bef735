/*
 * Turns the CUDA devices that the driver counts into registry records. After the presence check
 * the count is read, then the driver version is judged, then the ordinals are walked in order. A
 * problem that stops discovery is stored as one record with its own status, which CudaDevice::open
 * hands back instead of opening if it counts as failed.
 */
#include "gpu/backends/cuda/cuda_discovery.h"

#include "gpu/backends/cuda/cuda_api.h"
#include "gpu/backends/cuda/cuda_device_record.h"
#include "gpu/backends/devices/device_registry.h"
#include "messages/gpu_cuda.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"

namespace me {
namespace {

std::shared_ptr<CudaDeviceRecord> failureRecord(const CudaDriverInfo& facts, PackedStatus status) {
    // Asks about ordinal 0, so the record can still show a device name if the properties are
    // readable.
    auto record = makeCudaRecord({0, kFrameworkCuda, 1});
    fillCudaDeviceRecord(*record, facts, 0);
    record->status = status;
    return record;
}

} // namespace

void addCudaDevices(DeviceRegistry& registry, const CudaDriverInfo& facts) {
    const LogScope log(kTraceLogChannel, msg::kCudaDiscoveryStart, msg::kCudaDiscoveryEnd);
    if (!facts.present)
        return;
    int count = 0;
    if (const cuda::cudaError_t error = cuda::cudaApi().runtime.cudaGetDeviceCount(&count);
        error != cuda::cudaSuccess) {
        registry.add(failureRecord(facts, {device_status::kCudaCountUnreadable, error}));
        return;
    }
    if (isLogEnabled(kTraceLogChannel))
        logText(kTraceLogChannel,
                LocalizedText(msg::kCudaDeviceCount).argUInt32('n', std::uint32_t(count), 1, ' '));
    // Tested before the version, so an old driver without devices adds no failure record.
    if (count <= 0)
        return;
    if (!facts.usable) {
        registry.add(failureRecord(facts, {device_status::kCudaDriverTooOld, 0}));
        return;
    }
    // With three devices of which ordinal 1 is unusable, ordinals 0 and 2 get indexes 0 and 1.
    std::int32_t index = 0;
    for (std::int32_t ordinal = 0; ordinal < count; ++ordinal) {
        auto record = makeCudaRecord({index, kFrameworkCuda, 1});
        fillCudaDeviceRecord(*record, facts, ordinal);
        if (record->unusable)
            continue;
        registry.add(std::move(record));
        ++index;
    }
}

void addCudaDevices(DeviceRegistry& registry) {
    addCudaDevices(registry, CudaDriverInfo::query());
}

} // namespace me
