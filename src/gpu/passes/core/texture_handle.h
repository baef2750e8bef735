#pragma once

#include "gpu/backends/devices/output_region.h"
#include "gpu/passes/core/device_texture.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace me {

struct PassContext;

// A named holder of a device texture; the texture's device objects are released when the last
// holder lets go.
class TextureHandle {
public:
    TextureHandle() = default;
    TextureHandle(std::string name, std::shared_ptr<DeviceTexture> texture)
        : name_(std::move(name)), texture_(std::move(texture)) {}
    TextureHandle(const TextureHandle& other) = default;
    TextureHandle& operator=(const TextureHandle& other) {
        assign(other);
        return *this;
    }
    ~TextureHandle() { releaseTexture(); }

    void assign(const TextureHandle& other);
    // Releases the texture's device objects when this is its only holder, inside an error
    // scope that drops what the release reports; then lets go of it.
    void releaseTexture();
    // Makes a texture of the device's back-end laid out for the pixel type; true when the
    // handle holds one afterwards.
    bool create(GpuDevice& device, std::int32_t gpuPixelType, std::string textureName,
                const OutputRegion& region, std::int32_t filter, std::int32_t addressModeX,
                std::int32_t addressModeY);
    // The same for the render's device and GPU pixel type.
    bool create(PassContext& context, std::string textureName, const OutputRegion& region,
                std::int32_t filter, std::int32_t addressModeX, std::int32_t addressModeY);
    void read(GpuDevice& device, std::int32_t width, std::int32_t height,
              std::uint64_t destinationPitch, const MemoryRef& destination);
    void update(GpuDevice& device, std::int32_t filter, std::int32_t addressModeX,
                std::int32_t addressModeY);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::shared_ptr<DeviceTexture>& texture() const { return texture_; }

private:
    std::string name_;
    std::shared_ptr<DeviceTexture> texture_;
};

} // namespace me
