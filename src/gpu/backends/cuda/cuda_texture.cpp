/*
 * Wraps a pitched block of device memory in a CUDA texture object that kernels sample, and copies
 * its pixels out. Creating one fills two raw descriptor buffers by byte offset, one for the memory
 * and one for the sampling, and stores the handle the runtime returns. That handle is the only
 * state: 0 means no object, which makes an update do nothing and a release skip the destroy call.
 */
#include "gpu/backends/cuda/cuda_texture.h"

#include "gpu/backends/cuda/cuda_checked.h"
#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/backends/cuda/cuda_lines.h"
#include "gpu/backends/devices/device_texts.h"
#include "gpu/backends/devices/memory_ref.h"
#include "gpu/backends/devices/sampling_modes.h"
#include "gpu/backends/devices/texture_desc.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <array>

namespace me {
namespace {

using namespace cuda;

std::uint64_t widen(std::int32_t n) {
    // Sign-extends, so -1 becomes the largest 64-bit value, not 4294967295; the read clamps its
    // height to 0 before calling this.
    return std::uint64_t(std::int64_t(n));
}

} // namespace

std::int32_t cudaAddressMode(std::int32_t setting) {
    switch (addressModeOf(setting)) {
    case AddressMode::kRepeat:
        return cudaAddressModeWrap;
    case AddressMode::kMirroredRepeat:
        return cudaAddressModeMirror;
    case AddressMode::kBorder:
        return cudaAddressModeBorder;
    case AddressMode::kClampToEdge:
        break;
    }
    // Clamping is also the answer for a mode that no case names.
    return cudaAddressModeClamp;
}

std::int32_t cudaFilterMode(std::int32_t setting) {
    return filterModeOf(setting) == FilterMode::kLinear ? cudaFilterModeLinear
                                                        : cudaFilterModePoint;
}

// Writes the handle over whatever is there, so an object already held must be destroyed first, as
// the update does.
bool CudaTexture::createObject(const TextureDesc& desc, const MemoryRef& block) {
    TraceScope scope("TCCK");
    scope.addText("BT", memoryKindTexts().text(block.kind()).substr(0, 1));
    // Zeroed so that fields not stored below reach the runtime as 0.
    std::array<unsigned char, resource_desc::kBytes> resource{};
    namespace r = resource_desc;
    // Bits per channel, for four channels: 4 x 16 makes the 8-byte half pixel, 4 x 32 the 16-byte
    // float pixel.
    const std::int32_t bits = desc.pixelType == 1 ? 16 : 32;
    store<std::int32_t>(resource.data(), r::kResType, cudaResourceTypePitch2D);
    store<void*>(resource.data(), r::kDevPtr, deviceAddressOf(block));
    for (const std::size_t channel : {r::kChannelX, r::kChannelY, r::kChannelZ, r::kChannelW})
        store<std::int32_t>(resource.data(), channel, bits);
    store<std::int32_t>(resource.data(), r::kChannelKind, cudaChannelFormatKindFloat);
    store<std::uint64_t>(resource.data(), r::kWidth, widen(desc.region.width));
    store<std::uint64_t>(resource.data(), r::kHeight, widen(desc.region.height));
    store<std::uint64_t>(resource.data(), r::kPitchInBytes, desc.pitch);

    std::array<unsigned char, texture_desc::kBytes> texture{};
    namespace t = texture_desc;
    store<std::int32_t>(texture.data(), t::kAddressMode0, cudaAddressMode(desc.addressModeX));
    store<std::int32_t>(texture.data(), t::kAddressMode1, cudaAddressMode(desc.addressModeY));
    store<std::int32_t>(texture.data(), t::kFilterMode, cudaFilterMode(desc.filter));
    store<std::int32_t>(texture.data(), t::kReadMode, cudaReadModeElementType);
    // Kernels address the texture from 0 to 1 whatever its size. CUDA's wrap and mirror modes work
    // only with normalized coordinates.
    store<std::int32_t>(texture.data(), t::kNormalizedCoords, 1);
    return checkedRuntime(
        [&] {
            return cudaRuntime().cudaCreateTextureObject(&object_, resource.data(), texture.data(),
                                                         nullptr);
        },
        cuda_line::kCreateTextureObject, scope);
}

void CudaTexture::release(MemoryRef& block) {
    TraceScope scope("TCRl");
    // The object goes before the block, since it refers to the block's memory. The handle is
    // cleared even if the destroy call fails, so a second release does not repeat it.
    if (object_ != 0) {
        (void)checkedRuntime([&] { return cudaRuntime().cudaDestroyTextureObject(object_); },
                             cuda_line::kReleaseTextureObject, scope);
        object_ = 0;
    }
    block.releaseBlock();
}

void CudaTexture::read(const TextureDesc& desc, const MemoryRef& block,
                       std::uint64_t destinationPitch, const MemoryRef& destination) const {
    TraceScope scope("TCRd");
    const std::uint64_t rows = rowsThatFit(destination.size(), destinationPitch, desc.rowBytes,
                                           widen(std::max(desc.region.height, 0)));
    if (rows == 0)
        return;
    (void)checkedRuntime(
        [&] {
            // Copies rowBytes of each row and leaves the padding between rows alone. The default
            // kind lets the runtime work out the direction from the two addresses.
            return cudaRuntime().cudaMemcpy2D(destination.address(), destinationPitch,
                                              block.address(), desc.pitch, desc.rowBytes, rows,
                                              cudaMemcpyDefault);
        },
        cuda_line::kReadTexture, scope);
}

// A texture object's sampling settings are fixed when it is made, so a change needs a new object.
// The handle may differ afterwards, and callers must fetch it again.
void CudaTexture::update(const TextureDesc& desc, const MemoryRef& block) {
    if (object_ == 0)
        return;
    TraceScope scope("TCUp");
    (void)checkedRuntime([&] { return cudaRuntime().cudaDestroyTextureObject(object_); },
                         cuda_line::kUpdateTextureObject, scope);
    // Cleared before the new object is made, so that a failed creation does not leave a destroyed
    // handle to be destroyed again.
    object_ = 0;
    (void)createObject(desc, block);
}

} // namespace me
