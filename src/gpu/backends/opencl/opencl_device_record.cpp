/*
 * Queries one OpenCL device, keeps the answers in its record, and turns that record into text or a
 * byte stream. fillOpenClDeviceRecord is the step that talks to the driver; describe and
 * writeDetails work from the stored fields afterwards. writeDetails and readDetails form a pair
 * that must agree on one field order, because the stream carries no field names. The records
 * themselves are shared objects, made fresh by key or looked up in the registry.
 */
#include "gpu/backends/opencl/opencl_device_record.h"

#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/device_registry.h"
#include "messages/gpu_devices.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"

namespace me {
namespace {

constexpr std::string_view kImageFromBufferExtension = "cl_khr_image2d_from_buffer";
// A query of OpenCL 2.0 and of that extension, so not in the 1.2 headers.
constexpr cl_device_info kImagePitchAlignment = 0x104A;

// Adds the arguments that the long and the short description have in common, and returns the same
// text so that the caller can go on chaining. The shift by 20 turns bytes into mebibytes:
// 8589934592 bytes are shown as 8192.
LocalizedText& describeDevice(LocalizedText& text, const OpenClDeviceRecord& record) {
    const OpenClDeviceInfo& info = record.info;
    return text.argString('n', info.deviceName)
        .argString('r', info.deviceVendor)
        .argString('v', info.deviceVersion)
        .argUInt64('s', record.totalMemory >> 20, 1, ' ');
}

} // namespace

std::string OpenClDeviceRecord::describe(std::int32_t kind) const {
    switch (kind) {
    case kName:
        return info.deviceName;
    case kLongDescription: {
        LocalizedText text(msg::kOpenClDeviceLong);
        describeDevice(text, *this)
            .argString('i', key.toText())
            .argString('N', info.platformName)
            .argString('R', info.platformVendor)
            .argString('V', info.platformVersion)
            .argString('P', info.platformProfile)
            .argString('d', info.driverVersion)
            .argUInt32('u', std::uint32_t(info.computeUnits), 1, ' ')
            .argUInt32('f', std::uint32_t(info.clockMhz), 1, ' ');
        return text.text();
    }
    case kShortDescription: {
        LocalizedText text(msg::kOpenClDeviceShort);
        return describeDevice(text, *this).text();
    }
    // An unknown kind is not an error; the caller gets a question mark to show.
    default:
        return "?";
    }
}

// The order of these calls is the format: a field added, dropped or moved here needs the same
// change in readDetails. The key, the memory size and the row alignments are not part of these
// details. The platform and device handles go out as raw values, which mean something only within
// the process that got them from OpenCL.
void OpenClDeviceRecord::writeDetails(BlobWriter& writer) const {
    writer.writeRaw(info.platform);
    writer.writeString(info.platformProfile);
    writer.writeString(info.platformVersion);
    writer.writeString(info.platformName);
    writer.writeString(info.platformVendor);
    writer.writeRaw(info.device);
    writer.writeString(info.deviceName);
    writer.writeString(info.deviceVendor);
    writer.writeString(info.deviceVersion);
    writer.writeRaw(info.openClVersion);
    writer.writeString(info.driverVersion);
    writer.writeRaw(info.computeUnits);
    writer.writeRaw(info.clockMhz);
    // The flag is an atomic in the record, so it travels as one plain byte, 0 or 1.
    const std::uint8_t fromBuffer = imageFromBuffer() ? 1 : 0;
    writer.writeRaw(fromBuffer);
}

// Reads the fields in the order of writeDetails. The &= does not short-circuit, so the later reads
// still run after one has failed, and a false result can leave the record partly overwritten.
// Callers must look at the result before they use the fields.
bool OpenClDeviceRecord::readDetails(BlobReader& reader) {
    bool ok = reader.readRaw(info.platform);
    ok &= reader.readString(info.platformProfile);
    ok &= reader.readString(info.platformVersion);
    ok &= reader.readString(info.platformName);
    ok &= reader.readString(info.platformVendor);
    ok &= reader.readRaw(info.device);
    ok &= reader.readString(info.deviceName);
    ok &= reader.readString(info.deviceVendor);
    ok &= reader.readString(info.deviceVersion);
    ok &= reader.readRaw(info.openClVersion);
    ok &= reader.readString(info.driverVersion);
    ok &= reader.readRaw(info.computeUnits);
    ok &= reader.readRaw(info.clockMhz);
    std::uint8_t fromBuffer = 0;
    ok &= reader.readRaw(fromBuffer);
    setImageFromBuffer(fromBuffer != 0);
    return ok;
}

std::shared_ptr<OpenClDeviceRecord> makeOpenClRecord(const DeviceKey& key) {
    auto record = std::make_shared<OpenClDeviceRecord>();
    record->key = key;
    return record;
}

std::shared_ptr<OpenClDeviceRecord> findOpenClRecord(const DeviceRegistry& registry,
                                                     const DeviceKey& key) {
    // The cast gives null for a record of another class as well, so a key of another framework is
    // treated like a missing one.
    return std::dynamic_pointer_cast<OpenClDeviceRecord>(registry.find(key));
}

void fillOpenClDeviceRecord(OpenClDeviceRecord& record, cl_platform_id platform,
                            cl_device_id device) {
    OpenClApi& cl = openClApi();
    // Must come first: the version test and the extension query below rely on what this stores in
    // info.
    record.info.query(platform, device);
    cl_ulong memory = 0;
    // A device that does not answer gets a memory size of 0, and filling goes on.
    record.totalMemory = cl.clGetDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE, sizeof memory,
                                            &memory, nullptr) == CL_SUCCESS
                             ? memory
                             : 0;
    // OpenCL gives this alignment in pixels, while the record keeps bytes for pixels of 16, 8 and
    // 4 bytes. A pitch of 64 becomes 1024, 512 and 256. When the query fails, the three alignments
    // are 0.
    cl_uint pitch = 0;
    if (cl.clGetDeviceInfo(device, kImagePitchAlignment, sizeof pitch, &pitch, nullptr) !=
        CL_SUCCESS)
        pitch = 0;
    record.rowAlignment = {std::uint64_t(pitch) * 16, std::uint64_t(pitch) * 8,
                           std::uint64_t(pitch) * 4};
    // The version decides first; the extension list is fetched only for devices below 2.0, where
    // the feature is optional.
    bool fromBuffer = double(record.info.openClVersion) >= kImageFromBufferVersion;
    if (!fromBuffer) {
        std::string extensions;
        record.info.deviceText(CL_DEVICE_EXTENSIONS, extensions);
        fromBuffer = extensions.find(kImageFromBufferExtension) != std::string::npos;
    }
    record.setImageFromBuffer(fromBuffer);

    if (isLogEnabled(kTraceLogChannel)) {
        const OpenClDeviceInfo& info = record.info;
        logText(kTraceLogChannel, LocalizedText(msg::kOpenClPlatformFound)
                                      .argString('n', info.platformName)
                                      .argString('v', info.platformVendor)
                                      .argString('#', info.platformVersion)
                                      .argString('p', info.platformProfile));
        logText(kTraceLogChannel, LocalizedText(msg::kOpenClDeviceFound)
                                      .argString('n', info.deviceName)
                                      .argString('v', info.deviceVendor)
                                      .argString('#', info.deviceVersion)
                                      .argString('d', info.driverVersion));
    }
}

} // namespace me
