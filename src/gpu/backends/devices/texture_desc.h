#pragma once

#include "gpu/backends/devices/output_region.h"

#include <cstdint>
#include <string>

namespace me {

class GpuDevice;

// A texture's layout on a device and its sampling settings, without any device objects.
struct TextureDesc {
    OutputRegion region;
    std::int32_t pixelType = 0;
    std::uint64_t bytesPerPixel = 0;
    std::uint64_t rowBytes = 0;
    std::uint64_t pitchPixels = 0;
    std::uint64_t pitch = 0;
    std::uint64_t totalBytes = 0;
    std::string name;
    std::int32_t filter = 0;
    std::int32_t addressModeX = 0;
    std::int32_t addressModeY = 0;

    // Lays the region out for the device: rows padded to the device's alignment for the pixel
    // type (0, 1 or 2).
    void setLayout(const GpuDevice* device, std::int32_t gpuPixelType, std::string textureName,
                   const OutputRegion& textureRegion, std::int32_t filterSetting,
                   std::int32_t addressX, std::int32_t addressY);
};

// The rows of `rowBytes` that fit in `size` bytes with rows `pitch` apart, at most `rows`: a read
// into a destination writes no byte past its end.
std::uint64_t rowsThatFit(std::uint64_t size, std::uint64_t pitch, std::uint64_t rowBytes,
                          std::uint64_t rows);

} // namespace me
