#pragma once

// Offsets, sizes and constants as the installed CUDA headers give them. Only
// installed_cuda_layout.cpp sees those headers, so their names never meet the plug-in's.

#include <cstddef>
#include <cstdint>

namespace me::test {

struct InstalledCudaLayout {
    std::size_t propBytes, propName, propTotalGlobalMem, propMajor, propMinor,
        propTexturePitchAlignment;
    std::size_t resourceBytes, resourceType, resourceDevPtr, resourceChannelX, resourceChannelY,
        resourceChannelZ, resourceChannelW, resourceChannelKind, resourceWidth, resourceHeight,
        resourcePitch;
    std::size_t textureBytes, textureAddressMode0, textureAddressMode1, textureAddressMode2,
        textureFilterMode, textureReadMode, textureNormalizedCoords;
    std::size_t textureObjectBytes, resultBytes, errorBytes;
};

// A named constant of the installed headers.
struct InstalledCudaConstant {
    const char* name;
    std::int64_t value;
};

InstalledCudaLayout installedCudaLayout();
// Every constant the plug-in's ABI header defines, by its name there.
const InstalledCudaConstant* installedCudaConstants(std::size_t& count);

} // namespace me::test
