/*
 * Builds the device lists of both back-ends by discovery or from a blob, and stores them to a
 * blob. Each back-end has a registry of records and a list of devices opened from them, and the
 * records are filled first because devices are opened or restored against them. Back-end functions
 * come from the BackendRow table, and a missing one is skipped or replaced by a placeholder
 * device. The blob holds the OpenCL half, then the CUDA half.
 */
#include "gpu/backends/devices/device_cache.h"

#include "gpu/backends/devices/backend_row.h"
#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/device_record.h"
#include "gpu/backends/devices/device_texts.h"
#include "gpu/backends/devices/gpu_device.h"
#include "host/host_abi.h"
#include "messages/gpu_devices.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"
#include "runtime/trace/snapshot_registry.h"

#include <string>

namespace me {
namespace {

// Opens the devices of one registry in order, up to the first usable one.
void openDevices(const DeviceRegistry& registry, std::int32_t framework, DeviceList& devices) {
    const BackendRow row = backendRow(framework);
    if (!row.makeDevice)
        return;
    // Devices that fail before the usable one stay in the list with their status. With records A,
    // B, C where A fails and B is usable, the list becomes A, B and C is not opened.
    for (const auto& record : registry.order()) {
        std::shared_ptr<GpuDevice> device = row.makeDevice({device_status::kNotOpened, 0});
        device->key = record->key;
        device->status = device->open(record);
        if (isLogEnabled(kTraceLogChannel))
            logText(kTraceLogChannel,
                    LocalizedText(msg::kDeviceOpened)
                        .argString('t', deviceFrameworkTexts().text(device->framework))
                        .argChar('v', device->status.ok() ? 'y' : 'n'));
        devices.push_back(device);
        if (device->usable())
            break;
    }
}

// Must keep the same order as readHalf: records, device count, devices. The records go first
// because GpuDevice::load is given the filled registry.
void writeHalf(BlobWriter& writer, const DeviceRegistry& records, const DeviceList& devices) {
    records.write(writer);
    writer.writeValue64(devices.size());
    for (const auto& device : devices)
        device->save(writer);
}

// Reads one back-end's half; the number of usable devices and the stored count, as text.
std::string readHalf(BlobReader& reader, DeviceRegistry& records, DeviceList& devices) {
    records.read(reader);
    devices.clear();
    std::uint64_t count = 0;
    // A failed read leaves the count at 0, so the device list ends up empty.
    reader.readValue64(count);
    std::uint64_t usable = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::shared_ptr<GpuDevice> device;
        // After a failed load the position of the next device is unknown, so reading stops and the
        // device is not listed.
        if (!GpuDevice::load(records, reader, device))
            break;
        usable += device->status.ok() ? 1 : 0;
        devices.push_back(std::move(device));
    }
    // Shows the stored count, not the number read: if 3 were stored and the blob ends after 2 good
    // ones, the text is "2/3".
    return std::to_string(usable) + kDeviceCountSeparator + std::to_string(count);
}

} // namespace

// Discovery must come before opening, since openDevices walks the records that discovery added.
// The device lists are appended to, not cleared, so a second call would list devices twice.
void DeviceCache::enumerate() {
    if (const BackendRow row = backendRow(kFrameworkOpenCl); row.start)
        row.start();
    if (const BackendRow row = backendRow(kFrameworkOpenCl); row.discover)
        row.discover(openClRecords);
    openDevices(openClRecords, kFrameworkOpenCl, openClDevices);
    if (const BackendRow row = backendRow(kFrameworkCuda); row.discover)
        row.discover(cudaRecords);
    openDevices(cudaRecords, kFrameworkCuda, cudaDevices);
}

void DeviceCache::writeEntries(BlobWriter& writer) const {
    writeHalf(writer, openClRecords, openClDevices);
    writeHalf(writer, cudaRecords, cudaDevices);
}

void DeviceCache::read(BlobReader& reader) {
    TraceEvent& snapshot =
        SnapshotRegistry::instance().update(traceTag("GDPG"), SnapshotRegistry::kFirstOnly);
    // The halves are read in the order of writeEntries; swapping them would put each back-end's
    // data in the other's lists.
    const std::string openCl = readHalf(reader, openClRecords, openClDevices);
    const std::string cuda = readHalf(reader, cudaRecords, cudaDevices);
    snapshot.addText("OC", openCl);
    snapshot.addText("Cu", cuda);
}

void DeviceCache::addStatusDevices(PackedStatus status) {
    const auto add = [&](std::int32_t framework, DeviceList& devices) {
        const BackendRow row = backendRow(framework);
        // Without a makeDevice function the placeholder has no framework but carries the same
        // status.
        devices.push_back(row.makeDevice ? row.makeDevice(status) : makePlaceholderDevice(status));
    };
    add(kFrameworkOpenCl, openClDevices);
    add(kFrameworkCuda, cudaDevices);
}

std::shared_ptr<GpuDevice> DeviceCache::deviceForHost(const void* hostRecord,
                                                      std::int32_t hostIndex) {
    // The host's codes are not GpuFramework values: its 0 becomes 2 (CUDA), while its 1 happens to
    // stay 1 (OpenCL).
    const auto hostCode = abi::load<std::int32_t>(hostRecord, abi::gpu_device::kFramework);
    // The host's codes: 0 CUDA, 1 OpenCL.
    const std::int32_t framework = hostCode == 0   ? kFrameworkCuda
                                   : hostCode == 1 ? kFrameworkOpenCl
                                                   : kFrameworkNone;
    if (framework != kFrameworkNone) {
        if (const BackendRow row = backendRow(framework); row.makeHostDevice) {
            std::shared_ptr<GpuDevice> device = row.makeHostDevice(*this);
            // The registry must belong to the same back-end as the device being attached.
            device->attachHostDevice(framework == kFrameworkCuda ? cudaRecords : openClRecords,
                                     hostIndex, hostRecord);
            return device;
        }
    }
    // Also reached when a known framework's row has no makeHostDevice; the detail keeps the host's
    // raw code.
    return makePlaceholderDevice({device_status::kHostFrameworkUnknown, hostCode});
}

} // namespace me
