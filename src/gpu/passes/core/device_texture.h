#pragma once

#include "gpu/backends/devices/texture_desc.h"

#include <cstdint>

namespace me {

class GpuDevice;
class MemoryRef;

// A texture laid out for a render device; one concrete class per back-end holds its block and
// device objects. Its operations run on the device it was made for.
class DeviceTexture : public TextureDesc {
public:
    DeviceTexture() = default;
    DeviceTexture(const DeviceTexture&) = delete;
    DeviceTexture& operator=(const DeviceTexture&) = delete;
    virtual ~DeviceTexture() = default;

    // Allocates the texture's block and makes the device objects.
    virtual bool create(GpuDevice& device) = 0;
    // Frees the device objects and lets the block go.
    virtual void release() = 0;
    // Copies the pixels into the destination, whose rows are `destinationPitch` apart.
    virtual void read(GpuDevice& device, std::uint64_t destinationPitch,
                      const MemoryRef& destination) = 0;
    // Makes the current sampling settings effective.
    virtual void update(GpuDevice& device) = 0;
    // The memory kind of the texture's storage.
    virtual std::int32_t memoryKind() const = 0;
};

} // namespace me
