/*
 * Provides the shared part of a GPU device: its status, its key and its stored form, plus the row
 * size of images on it. save writes framework, status, key and then the device's own fields, and
 * load reads them in that order, using the framework to pick the back-end that makes the object.
 * Devices that cannot be made become placeholders, which carry a status saying why.
 */
#include "gpu/backends/devices/gpu_device.h"

#include "gpu/backends/devices/backend_row.h"
#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/device_record.h"
#include "runtime/trace/trace_scope.h"

namespace me {

GpuDevice::GpuDevice(std::int32_t framework)
    : GpuDevice(framework, PackedStatus{device_status::kNotOpened, 0}) {}

GpuDevice::GpuDevice(std::int32_t framework, PackedStatus status)
    : status(status), framework(framework) {}

// A plain GpuDevice ignores the record and refuses to open.
PackedStatus GpuDevice::open(const std::shared_ptr<DeviceRecord>& /*record*/) {
    return {device_status::kNotOpenable, 0};
}

// Gives 0 when the device has no record.
std::uint64_t GpuDevice::totalMemory() const {
    const DeviceRecord* record = info();
    return record ? record->totalMemory : 0;
}

void writeDeviceKey(BlobWriter& writer, const DeviceKey& key) {
    writer.writeRaw(key.index);
    writer.writeRaw(key.framework);
    writer.writeRaw(key.isOwn);
}

bool readDeviceKey(BlobReader& reader, DeviceKey& key) {
    // Each part is read before the results are combined; a short-circuiting chain would skip later
    // records after a failure and leave them for the next read.
    const bool index = reader.readRaw(key.index);
    const bool framework = reader.readRaw(key.framework);
    const bool isOwn = reader.readRaw(key.isOwn);
    return index && framework && isOwn;
}

void GpuDevice::save(BlobWriter& writer) const {
    writer.writeRaw(framework);
    writer.writeRaw(status.code);
    writer.writeRaw(status.detail);
    writeDeviceKey(writer, key);
    writeFields(writer);
}

// False tells the caller to stop reading: out is then null if the blob has ended, or a placeholder
// if no device could be made.
bool GpuDevice::load(DeviceRegistry& registry, BlobReader& reader,
                     std::shared_ptr<GpuDevice>& out) {
    std::int32_t storedFramework = 0;
    PackedStatus storedStatus;
    DeviceKey storedKey;
    // A list whose count runs past the blob ends with the blob.
    if (!reader.readRaw(storedFramework)) {
        out = nullptr;
        return false;
    }
    // Values that cannot be read keep their defaults.
    reader.readRaw(storedStatus.code);
    reader.readRaw(storedStatus.detail);
    readDeviceKey(reader, storedKey);

    std::shared_ptr<GpuDevice> device;
    // Placeholders are saved with framework 0 and come back as plain devices without a back-end.
    if (storedFramework == kFrameworkNone) {
        device = std::make_shared<GpuDevice>(kFrameworkNone);
    } else if (storedFramework == kFrameworkOpenCl || storedFramework == kFrameworkCuda) {
        if (const BackendRow row = backendRow(storedFramework); row.makeDevice)
            device = row.makeDevice({device_status::kNotOpened, 0});
    }
    if (!device) {
        // The detail keeps the stored framework code. The device's own fields remain unread in the
        // blob, as nothing here knows their layout.
        out = makePlaceholderDevice({device_status::kStoredFrameworkUnknown, storedFramework});
        out->key = storedKey;
        out->framework = storedKey.framework;
        return false;
    }
    out = device;
    device->key = storedKey;
    device->status = storedStatus;
    // A device stored with a failure (a placeholder of a late enumeration, say) has no fields
    // to find: it keeps the failure it was stored with.
    if (!device->readFields(registry, reader) && storedStatus.ok())
        device->status = {device_status::kFieldsUnreadable, 0};
    // True even if the fields were unreadable; the caller keeps the device and has to look at its
    // status.
    return true;
}

std::shared_ptr<GpuDevice> makePlaceholderDevice(PackedStatus status) {
    return std::make_shared<GpuDevice>(kFrameworkNone, status);
}

// An unknown type gives 0, which makes gpuRowBytes return 0 as well.
std::uint64_t bytesPerGpuPixel(std::int32_t pixelType) {
    switch (pixelType) {
    case 0:
        return 16;
    case 1:
        return 8;
    case 2:
        return 4;
    default:
        return 0;
    }
}

// Rounds the bytes of one row of pixels up to the device's row alignment, or to 512 when that is
// not known.
std::uint64_t gpuRowBytes(const GpuDevice* device, const OutputRegion& region,
                          std::int32_t pixelType) {
    TraceScope scope("GPRB");
    scope.addInt("Wi", region.width);
    constexpr std::uint64_t kDefaultAlignment = 512;
    std::uint64_t alignment = kDefaultAlignment;
    const DeviceRecord* record = device ? device->info() : nullptr;
    // The range check also protects the array index; a stored alignment of 0 means unknown and
    // would otherwise be a divisor of zero.
    if (record && pixelType >= 0 && pixelType <= 2 &&
        record->rowAlignment[std::size_t(pixelType)] != 0)
        alignment = record->rowAlignment[std::size_t(pixelType)];
    // A negative width would turn into a huge unsigned number, so it counts as 0.
    const std::uint64_t width = region.width > 0 ? std::uint64_t(region.width) : 0;
    const std::uint64_t n = bytesPerGpuPixel(pixelType) * width;
    // Works for alignments that are not powers of two. 100 pixels of type 0 make n = 1600: 1599 -
    // 63 + 512 = 2048. An exact fit stays as it is: n = 512 gives 511 - 511 + 512 = 512. Zero is
    // handled apart because n - 1 would wrap around.
    const std::uint64_t rowBytes = n == 0 ? 0 : (n - 1) - (n - 1) % alignment + alignment;
    scope.addUInt64("RB", rowBytes);
    return rowBytes;
}

} // namespace me
