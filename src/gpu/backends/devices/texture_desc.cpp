/*
 * Works out a texture's byte layout and how many of its rows a destination can take.
 */
#include "gpu/backends/devices/texture_desc.h"

#include "gpu/backends/devices/gpu_device.h"

#include <algorithm>
#include <utility>

namespace me {

void TextureDesc::setLayout(const GpuDevice* device, std::int32_t gpuPixelType,
                            std::string textureName, const OutputRegion& textureRegion,
                            std::int32_t filterSetting, std::int32_t addressX,
                            std::int32_t addressY) {
    // With 4-byte pixels, a width of 100 and an alignment of 512, rowBytes is 400, pitch 512 and
    // pitchPixels 128.
    pitch = gpuRowBytes(device, textureRegion, gpuPixelType);
    region = textureRegion;
    pixelType = gpuPixelType;
    bytesPerPixel = bytesPerGpuPixel(gpuPixelType);
    const auto widen = [](std::int32_t n) { return std::uint64_t(std::int64_t(n)); };
    rowBytes = bytesPerPixel * widen(region.width);
    pitchPixels = bytesPerPixel == 0 ? 0 : pitch / bytesPerPixel;
    totalBytes = pitch * widen(region.height);
    name = std::move(textureName);
    filter = filterSetting;
    addressModeX = addressX;
    addressModeY = addressY;
}

std::uint64_t rowsThatFit(std::uint64_t size, std::uint64_t pitch, std::uint64_t rowBytes,
                          std::uint64_t rows) {
    // Also keeps the subtraction below from wrapping, and lets a pitch of 0 through only when
    // rowBytes is 0 too.
    if (rows == 0 || pitch < rowBytes || size < rowBytes)
        return 0;
    if (pitch == 0)
        return rows; // empty rows
    // The last row needs only its own bytes, not a full pitch: 1424 bytes hold three 400-byte rows
    // at pitch 512, as 1024 / 512 + 1 = 3.
    return std::min(rows, (size - rowBytes) / pitch + 1);
}

} // namespace me
