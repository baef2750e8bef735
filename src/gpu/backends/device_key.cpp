/*
 * Turns a device key into a short text for listings; a default key has no framework and reads
 * "H?0".
 */
#include "gpu/backends/device_key.h"

namespace me {

char frameworkLetter(std::int32_t framework) {
    switch (framework) {
    case kFrameworkOpenCl:
        return 'o';
    case kFrameworkCuda:
        return 'c';
    default:
        return '?';
    }
}

std::string DeviceKey::toText() const {
    std::string text;
    text += isOwn ? 'O' : 'H';
    text += frameworkLetter(framework);
    text += std::to_string(index);
    return text;
}

} // namespace me
