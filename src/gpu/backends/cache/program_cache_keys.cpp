/*
 * Builds the text that identifies a compiled program and hashes it to the 64-bit key of its cache
 * file. Each back-end has its own order of parts, and both end with build and version. A change to
 * the order or form of a part changes the keys, so files already stored are no longer found.
 */
#include "gpu/backends/cache/program_cache_keys.h"

#include "gpu/backends/cache/program_cache_constants.h"
#include "gpu/backends/cache/text_hash.h"
#include "registration/release_versions.h"
#include "runtime/text/number_text.h"

namespace me {
namespace {

using namespace program_cache;

// Without a zero byte find gives npos and substr keeps the whole text.
std::string_view untilZero(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

// The separator keeps neighbours apart: name "A1" with driver 23 and name "A" with driver 123
// would otherwise both read "A123".
void appendPart(std::string& key, std::string_view part) {
    key += kKeySeparator;
    key += part;
}

// The closing parts that every key shares.
void appendBuildAndVersion(std::string& key) {
    const std::uint32_t version = kPluginVersion.packed();
    appendPart(key, kKeyBuildText);
    appendPart(key, hexText(bytesOf(version)));
}

} // namespace

std::string openClProgramCacheKeyText(const OpenClDeviceFacts& device, std::string_view code) {
    std::string key = hexText(bytesOf(device.vendorId));
    appendPart(key, code);
    appendPart(key, untilZero(device.name));
    appendPart(key, untilZero(device.driverVersion));
    appendBuildAndVersion(key);
    return key;
}

std::uint64_t openClProgramCacheKey(const OpenClDeviceFacts& device, std::string_view code) {
    return textHash64(openClProgramCacheKeyText(device, code));
}

std::string cudaProgramCacheKeyText(std::string_view code, std::string_view deviceName,
                                    std::int32_t driverVersion) {
    // The first part goes in bare; appendPart puts the separator before each later one.
    std::string key(code);
    appendPart(key, untilZero(deviceName));
    appendPart(key, decimalText(driverVersion));
    appendBuildAndVersion(key);
    return key;
}

std::uint64_t cudaProgramCacheKey(std::string_view code, std::string_view deviceName,
                                  std::int32_t driverVersion) {
    return textHash64(cudaProgramCacheKeyText(code, deviceName, driverVersion));
}

} // namespace me
