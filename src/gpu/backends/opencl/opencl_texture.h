#pragma once

#include "gpu/backends/opencl/opencl_api.h"
#include "runtime/errors/error_ids.h"

#include <cstdint>

namespace me {

class MemoryRef;
class OpenClDevice;
struct TextureDesc;

// The OpenCL objects of a device texture: a four-channel 2D image, over the texture's own block
// where the device allows it, and the sampler kernels read it through. The caller owns the
// block and the staging memory; these operations only make, use and release the objects.
class OpenClTexture {
public:
    // Pixel types 0 (float) and 1 (half) only: a packed 8-bit pixel has no matching image.
    static bool supportsPixelType(std::int32_t pixelType) {
        return pixelType == 0 || pixelType == 1;
    }
    // Whether `create` wants the texture's block allocated first.
    static bool wantsBlock(const OpenClDevice& device);

    // Makes the image (over `block` when it holds one, else with its own storage) and the
    // sampler; true when the thread's error context is clear afterwards. A refused image over
    // the block gives the block back and, when the device cannot make such images at all,
    // stops the device from trying again.
    bool create(OpenClDevice& device, const TextureDesc& desc, MemoryRef& block);
    // Releases image and sampler and gives the block back.
    void release(MemoryRef& block);
    // Copies the pixels into `destination` with rows `destinationPitch` apart, then waits.
    // Without a block under the image the pixels pass through `staging` (`rowBytes` x height).
    // Only the rows that fit in the destination are written.
    void read(OpenClDevice& device, const TextureDesc& desc, const MemoryRef& block,
              const MemoryRef& staging, std::uint64_t destinationPitch,
              const MemoryRef& destination) const;
    // Replaces the sampler after the sampling settings changed; nothing without a sampler.
    void update(OpenClDevice& device, const TextureDesc& desc);

    cl_mem image() const { return image_; }
    cl_sampler sampler() const { return sampler_; }
    std::int32_t storageKind() const { return storageKind_; }

private:
    cl_mem image_ = nullptr;
    std::int32_t storageKind_ = kOwnStorage;
    cl_sampler sampler_ = nullptr;

    static constexpr std::int32_t kOwnStorage = 2;
};

namespace opencl_line {
inline constexpr SourceLine kCreateImage{80};
inline constexpr SourceLine kCreateSampler{84};
inline constexpr SourceLine kReleaseImage{94};
inline constexpr SourceLine kReleaseSampler{100};
inline constexpr SourceLine kCopyImageToBuffer{137};
inline constexpr SourceLine kReadBufferRect{141};
inline constexpr SourceLine kCopyBufferRect{143};
inline constexpr SourceLine kFinishTextureRead{148};
inline constexpr SourceLine kUpdateReleaseSampler{159};
inline constexpr SourceLine kUpdateCreateSampler{161};
} // namespace opencl_line

} // namespace me
