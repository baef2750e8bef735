#include "cuda_standin_fixture.h"

#include <functional>

namespace me::cuda::test {
namespace {

// A pitch-2D float texture over device memory, as the plug-in describes one.
struct TextureDescs {
    // Both blocks start zeroed, so a field that the constructor does not store, such as the third
    // address mode, reads as 0.
    unsigned char resource[resource_desc::kBytes] = {};
    unsigned char texture[texture_desc::kBytes] = {};

    // Width counts texels and pitch counts bytes. With four channels, a texel takes 8 bytes at 16
    // bits a channel and 16 bytes at 32 bits.
    TextureDescs(void* memory, int channelBits, std::size_t width, std::size_t height,
                 std::size_t pitch) {
        namespace r = resource_desc;
        store<int>(resource, r::kResType, cudaResourceTypePitch2D);
        store<void*>(resource, r::kDevPtr, memory);
        for (const std::size_t channel : {r::kChannelX, r::kChannelY, r::kChannelZ, r::kChannelW})
            store<int>(resource, channel, channelBits);
        store<int>(resource, r::kChannelKind, cudaChannelFormatKindFloat);
        store<std::size_t>(resource, r::kWidth, width);
        store<std::size_t>(resource, r::kHeight, height);
        store<std::size_t>(resource, r::kPitchInBytes, pitch);
        namespace t = texture_desc;
        // The two axes get different modes, so a swap of them would show.
        store<int>(texture, t::kAddressMode0, cudaAddressModeClamp);
        store<int>(texture, t::kAddressMode1, cudaAddressModeMirror);
        store<int>(texture, t::kFilterMode, cudaFilterModeLinear);
        store<int>(texture, t::kNormalizedCoords, 1);
    }
};

using CudaStandinTextures = CudaStandinTest;

TEST_F(CudaStandinTextures, KeepTheirCheckedDescriptors) {
    // Ten rows of 1024 bytes fill the block exactly. A row of 100 texels uses 800 of those bytes,
    // and 1024 is a multiple of the device's alignment of 512.
    void* memory = deviceAlloc(1024 * 10);
    const TextureDescs descs(memory, 16, 100, 10, 1024);
    cudaTextureObject_t object = 0;
    ASSERT_EQ(rt().cudaCreateTextureObject(&object, descs.resource, descs.texture, nullptr),
              cudaSuccess);
    CudaStandinTexture kept{};
    ASSERT_EQ(cudaStandinTextureOf(object, &kept), 0);
    EXPECT_EQ(kept.devicePointer, bits(memory));
    EXPECT_EQ(kept.channelBits, 16);
    EXPECT_EQ(kept.width, 100u);
    EXPECT_EQ(kept.height, 10u);
    EXPECT_EQ(kept.pitchBytes, 1024u);
    EXPECT_EQ(kept.addressMode[0], cudaAddressModeClamp);
    EXPECT_EQ(kept.addressMode[1], cudaAddressModeMirror);
    // This mode was never stored; its zero reads back as wrap.
    EXPECT_EQ(kept.addressMode[2], cudaAddressModeWrap);
    EXPECT_EQ(kept.filterMode, cudaFilterModeLinear);
    EXPECT_EQ(kept.normalizedCoords, 1);
    EXPECT_EQ(live().textures, 1u);

    EXPECT_EQ(rt().cudaDestroyTextureObject(object), cudaSuccess);
    // The first destroy ends the object, so a second one is refused and the description can no
    // longer be looked up.
    EXPECT_EQ(rt().cudaDestroyTextureObject(object), cudaErrorInvalidValue);
    EXPECT_NE(cudaStandinTextureOf(object, &kept), 0);
}

TEST_F(CudaStandinTextures, OverPinnedMemoryThroughItsDevicePointer) {
    // With the alias on, the device pointer differs from the host pointer, so creation has to
    // resolve the alias to find the pinned block.
    cudaStandinSetPinnedAlias(1);
    void* host = nullptr;
    ASSERT_EQ(rt().cudaHostAlloc(&host, 512 * 4, 3), cudaSuccess);
    void* mapped = nullptr;
    ASSERT_EQ(rt().cudaHostGetDevicePointer(&mapped, host, 0), cudaSuccess);
    // The tightest fit: 32 texels of 16 bytes fill the 512-byte pitch, and 4 rows fill the block.
    const TextureDescs descs(mapped, 32, 32, 4, 512);
    cudaTextureObject_t object = 0;
    EXPECT_EQ(rt().cudaCreateTextureObject(&object, descs.resource, descs.texture, nullptr),
              cudaSuccess);
}

TEST_F(CudaStandinTextures, RefuseDescriptorsTheyCannotSample) {
    void* memory = deviceAlloc(1024 * 10);
    const std::uint64_t hostMemory[64] = {};
    namespace r = resource_desc;
    namespace t = texture_desc;
    // Each case spoils one property of a descriptor that is otherwise accepted, so the refusal can
    // only come from that property. A width of 129 needs 1032 bytes in a pitch of 1024, and a
    // pitch of 1000 still holds the 800-byte row but is no multiple of 512.
    const struct {
        const char* what;
        std::function<void(TextureDescs&)> spoil;
    } cases[] = {
        {"linear resource", [](TextureDescs& d) { store<int>(d.resource, r::kResType, 2); }},
        {"unsigned channels", [](TextureDescs& d) { store<int>(d.resource, r::kChannelKind, 1); }},
        {"8-bit channels",
         [](TextureDescs& d) {
             // All four channels change together, so that they still agree and only their size is
             // at fault.
             for (const std::size_t c : {r::kChannelX, r::kChannelY, r::kChannelZ, r::kChannelW})
                 store<int>(d.resource, c, 8);
         }},
        {"mixed channels", [](TextureDescs& d) { store<int>(d.resource, r::kChannelW, 32); }},
        {"rows past the allocation",
         [](TextureDescs& d) { store<std::size_t>(d.resource, r::kHeight, 11); }},
        {"row wider than the pitch",
         [](TextureDescs& d) { store<std::size_t>(d.resource, r::kWidth, 129); }},
        {"pitch off the device's alignment",
         [](TextureDescs& d) { store<std::size_t>(d.resource, r::kPitchInBytes, 1000); }},
        {"plain host memory",
         [&](TextureDescs& d) { store<const void*>(d.resource, r::kDevPtr, hostMemory); }},
        {"address mode 4", [](TextureDescs& d) { store<int>(d.texture, t::kAddressMode1, 4); }},
        {"filter mode 2", [](TextureDescs& d) { store<int>(d.texture, t::kFilterMode, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that one case's damage does not carry into the next.
        TextureDescs descs(memory, 16, 100, 10, 1024);
        c.spoil(descs);
        cudaTextureObject_t object = 0;
        EXPECT_EQ(rt().cudaCreateTextureObject(&object, descs.resource, descs.texture, nullptr),
                  cudaErrorInvalidValue);
        // A refused creation leaves the caller's object at 0.
        EXPECT_EQ(object, 0u);
    }
    EXPECT_EQ(live().textures, 0u);
}

} // namespace
} // namespace me::cuda::test
