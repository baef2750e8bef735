#pragma once

#include "gpu/backends/cuda/cuda_abi.h"

#include <cstdint>

namespace me {

class MemoryRef;
class TraceScope;
struct TextureDesc;

// The CUDA object of a device texture: a texture object over the texture's pitched block,
// through which kernels sample it. The caller owns the block; these operations only make, use
// and release the object. They run in the render's context.
class CudaTexture {
public:
    // Pixel types 0 (float) and 1 (half) only: a packed 8-bit pixel has no float texel.
    static bool supportsPixelType(std::int32_t pixelType) {
        return pixelType == 0 || pixelType == 1;
    }

    // Makes the texture object over the block with the sampling settings.
    bool createObject(const TextureDesc& desc, const MemoryRef& block);
    // Destroys the texture object and gives the block back.
    void release(MemoryRef& block);
    // Copies the pixels into `destination` with rows `destinationPitch` apart; only the rows
    // that fit in the destination are written.
    void read(const TextureDesc& desc, const MemoryRef& block, std::uint64_t destinationPitch,
              const MemoryRef& destination) const;
    // Makes a new texture object after the sampling settings changed; nothing without one.
    void update(const TextureDesc& desc, const MemoryRef& block);

    cuda::cudaTextureObject_t object() const { return object_; }

private:
    cuda::cudaTextureObject_t object_ = 0;
};

// The CUDA address mode of an address-mode setting and the filter mode of a filter setting.
std::int32_t cudaAddressMode(std::int32_t setting);
std::int32_t cudaFilterMode(std::int32_t setting);

} // namespace me
