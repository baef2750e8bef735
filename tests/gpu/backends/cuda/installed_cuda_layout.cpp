/*
 * Collects struct offsets, sizes and constant values from the installed CUDA headers and returns
 * them as plain numbers, so that code which cannot include those headers can compare its own
 * definitions with them.
 */
#include "installed_cuda_layout.h"

#include <cuda.h>
#include <cuda_runtime_api.h>

namespace me::test {

InstalledCudaLayout installedCudaLayout() {
    using P = cudaDeviceProp;
    using R = cudaResourceDesc;
    using T = cudaTextureDesc;
    // The pitched fields sit in a struct inside a union, and the channel format one level deeper,
    // so their offsets are sums of the offsets at each level.
    const std::size_t pitch = offsetof(R, res.pitch2D);
    const std::size_t desc = pitch + offsetof(decltype(R::res.pitch2D), desc);
    // The values are matched by position, so their order must follow the members of
    // InstalledCudaLayout; all are size_t, and the compiler would not notice a swap.
    return {
        sizeof(P),
        offsetof(P, name),
        offsetof(P, totalGlobalMem),
        offsetof(P, major),
        offsetof(P, minor),
        offsetof(P, texturePitchAlignment),
        sizeof(R),
        offsetof(R, resType),
        pitch + offsetof(decltype(R::res.pitch2D), devPtr),
        desc + offsetof(cudaChannelFormatDesc, x),
        desc + offsetof(cudaChannelFormatDesc, y),
        desc + offsetof(cudaChannelFormatDesc, z),
        desc + offsetof(cudaChannelFormatDesc, w),
        desc + offsetof(cudaChannelFormatDesc, f),
        pitch + offsetof(decltype(R::res.pitch2D), width),
        pitch + offsetof(decltype(R::res.pitch2D), height),
        pitch + offsetof(decltype(R::res.pitch2D), pitchInBytes),
        sizeof(T),
        offsetof(T, addressMode),
        offsetof(T, addressMode) + sizeof(T::addressMode[0]),
        offsetof(T, addressMode) + 2 * sizeof(T::addressMode[0]),
        offsetof(T, filterMode),
        offsetof(T, readMode),
        offsetof(T, normalizedCoords),
        sizeof(cudaTextureObject_t),
        sizeof(CUresult),
        sizeof(cudaError_t),
    };
}

const InstalledCudaConstant* installedCudaConstants(std::size_t& count) {
// The included list expands to one entry per name, pairing its spelling with its value.
#define ME_CONSTANT(name) {#name, static_cast<std::int64_t>(name)},
    static const InstalledCudaConstant constants[] = {
#include "cuda_abi_constants.inc"
    };
#undef ME_CONSTANT
    count = sizeof constants / sizeof constants[0];
    return constants;
}

} // namespace me::test
