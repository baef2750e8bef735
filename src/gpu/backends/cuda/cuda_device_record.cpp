/*
 * Makes, fills, describes and serialises the records that hold what is known of a CUDA device. A
 * record starts with only its key; fillCudaDeviceRecord then adds the versions and the values read
 * from the driver's property structure, or readDetails restores its fields from a blob. The text
 * methods work from the stored fields and make no CUDA calls.
 */
#include "gpu/backends/cuda/cuda_device_record.h"

#include "gpu/backends/cuda/cuda_api.h"
#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/device_registry.h"
#include "messages/gpu_cuda.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log.h"

#include <vector>

namespace me {
namespace {

// Sets the arguments that the long and short texts share. The shift turns bytes into MiB:
// 8589934592 >> 20 gives 8192.
LocalizedText& describeDevice(LocalizedText& text, const CudaDeviceRecord& record) {
    return text.argString('n', record.name)
        .argString('v', record.driverVersionText)
        .argString('V', record.runtimeVersionText)
        .argUInt64('s', record.totalMemory >> 20, 1, ' ');
}

} // namespace

std::string CudaDeviceRecord::describe(std::int32_t kind) const {
    switch (kind) {
    case kName:
        return name;
    case kLongDescription: {
        LocalizedText text(msg::kCudaDeviceLong);
        describeDevice(text, *this)
            .argString('i', key.toText())
            .argUInt32('#', std::uint32_t(ordinal), 1, ' ')
            .argText('e',
                     LocalizedText(unusable ? msg::kCudaDeviceUnusable : msg::kCudaDeviceUsable));
        return text.text();
    }
    case kShortDescription: {
        LocalizedText text(msg::kCudaDeviceShort);
        return describeDevice(text, *this).text();
    }
    default:
        return "?";
    }
}

void CudaDeviceRecord::writeDetails(BlobWriter& writer) const {
    // The order and types here are the stored format; readDetails must read the same fields in the
    // same order.
    writer.writeRaw(driverVersion);
    writer.writeString(driverVersionText);
    writer.writeRaw(runtimeVersion);
    writer.writeString(runtimeVersionText);
    writer.writeRaw(ordinal);
    // Stored as one byte, so the format does not depend on the size of bool.
    const std::uint8_t flag = unusable ? 1 : 0;
    writer.writeRaw(flag);
    writer.writeString(name);
    writer.writeRaw(computeCapability);
}

bool CudaDeviceRecord::readDetails(BlobReader& reader) {
    // Each read is attempted even after one has failed, since &= does not short-circuit; a false
    // result can therefore leave the record partly updated.
    bool ok = reader.readRaw(driverVersion);
    ok &= reader.readString(driverVersionText);
    ok &= reader.readRaw(runtimeVersion);
    ok &= reader.readString(runtimeVersionText);
    ok &= reader.readRaw(ordinal);
    // Starts from the present value, so flag is defined even if nothing is read into it.
    std::uint8_t flag = unusable ? 1 : 0;
    ok &= reader.readRaw(flag);
    unusable = flag != 0;
    ok &= reader.readString(name);
    ok &= reader.readRaw(computeCapability);
    return ok;
}

std::shared_ptr<CudaDeviceRecord> makeCudaRecord(const DeviceKey& key) {
    auto record = std::make_shared<CudaDeviceRecord>();
    record->key = key;
    return record;
}

std::shared_ptr<CudaDeviceRecord> findCudaRecord(const DeviceRegistry& registry,
                                                 const DeviceKey& key) {
    // The cast turns a record of another type into null, the same answer as for a missing key.
    return std::dynamic_pointer_cast<CudaDeviceRecord>(registry.find(key));
}

void fillCudaDeviceRecord(CudaDeviceRecord& record, const CudaDriverInfo& facts,
                          std::int32_t ordinal) {
    // Set before the device is asked, so a record whose properties cannot be read still carries
    // the versions; its ordinal, name and capability then keep their earlier values.
    record.driverVersion = facts.driverVersion;
    record.driverVersionText = versionText(facts.driverVersion);
    record.runtimeVersion = facts.runtimeVersion;
    record.runtimeVersionText = versionText(facts.runtimeVersion);
    if (isLogEnabled(kTraceLogChannel))
        logText(kTraceLogChannel, LocalizedText(msg::kCudaVersions)
                                      .argUInt32('v', std::uint32_t(facts.driverVersion), 1, ' ')
                                      .argUInt32('V', std::uint32_t(facts.runtimeVersion), 1, ' '));

    namespace prop = cuda::device_prop;
    // Zeroed and larger than any runtime's structure, which grows between releases.
    std::vector<unsigned char> properties(prop::kBufferBytes, 0);
    if (cuda::cudaApi().runtime.cudaGetDeviceProperties(properties.data(), ordinal) ==
        cuda::cudaSuccess) {
        const auto major = cuda::load<std::int32_t>(properties.data(), prop::kMajor);
        const auto minor = cuda::load<std::int32_t>(properties.data(), prop::kMinor);
        const auto pitch =
            cuda::load<std::uint64_t>(properties.data(), prop::kTexturePitchAlignment);
        const char* name = reinterpret_cast<const char*>(properties.data() + prop::kName);
        record.ordinal = ordinal;
        record.unusable = major == kUnusableMajor;
        // Bounded by the field's size, so a name that fills it without a terminator is not read
        // past its end.
        record.name.assign(name, strnlen(name, prop::kNameBytes));
        record.totalMemory = cuda::load<std::uint64_t>(properties.data(), prop::kTotalGlobalMem);
        record.rowAlignment = {pitch, pitch, pitch};
        // Major 8 and minor 6 give 8 * 10 + 6 = 86.
        record.computeCapability = major * 10 + minor;
    }
    if (isLogEnabled(kTraceLogChannel))
        logText(kTraceLogChannel, LocalizedText(msg::kCudaDeviceFound).argString('n', record.name));
}

} // namespace me
