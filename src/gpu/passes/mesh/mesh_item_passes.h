#pragma once

#include "gpu/backends/devices/output_region.h"

#include <array>
#include <cstdint>

namespace me {

class MemoryRef;
class MeshBuffer;
class TextureHandle;
struct PassContext;

// The 56-byte block that the mesh item kernels share.
struct MeshItemParams {
    static constexpr std::uint64_t kBytes = 56;

    // itemCount at +28, p1 at +32, the last item's first float at +36, then p2, p4, p3, p5.
    void set(std::int32_t itemCount, std::int32_t p1, float p2, float p3, float p4, float p5);

    std::array<unsigned char, kBytes> block{};
};

// Copies the mesh's built items into the caller's device memory, which must hold them.
void uploadItems(PassContext& context, const MeshBuffer& mesh, const MemoryRef& destination);

// Each draws the itemCount items of the buffer into the output (docs/kernels.md, entries 58 to
// 64). p1 bit 0 flips v; p2 scales every fragment's alpha; p3 and p4 move u and v; p5 is the
// second input's share where two inputs are mixed. An item count below 0 or above what the
// buffer holds reports 700002 and launches nothing.
void meshItemPass58(PassContext& context, TextureHandle& first, TextureHandle& second,
                    TextureHandle& output, const MemoryRef& items, const OutputRegion& region,
                    std::int32_t itemCount, std::int32_t p1, float p2, float p3, float p4,
                    float p5);
void meshItemPass59(PassContext& context, TextureHandle& first, TextureHandle& second,
                    TextureHandle& output, const MemoryRef& items, const OutputRegion& region,
                    std::int32_t itemCount, std::int32_t p1, float p2, float p3, float p4,
                    float p5);
void meshItemPass60(PassContext& context, TextureHandle& first, TextureHandle& second,
                    TextureHandle& output, const MemoryRef& items, const OutputRegion& region,
                    std::int32_t itemCount, std::int32_t p1, float p2, float p3, float p4,
                    float p5);
void meshItemPass61(PassContext& context, TextureHandle& output, const MemoryRef& items,
                    const OutputRegion& region, std::int32_t itemCount, std::int32_t p1, float p2,
                    float p3, float p4, float p5);
void meshItemPass62(PassContext& context, TextureHandle& output, const MemoryRef& items,
                    const OutputRegion& region, std::int32_t itemCount, std::int32_t p1, float p2,
                    float p3, float p4, float p5);
void meshItemPass63(PassContext& context, TextureHandle& first, TextureHandle& second,
                    TextureHandle& output, const MemoryRef& items, const OutputRegion& region,
                    std::int32_t itemCount, std::int32_t p1, float p2, float p3, float p4,
                    float p5);
void meshItemPass64(PassContext& context, TextureHandle& input, TextureHandle& output,
                    const MemoryRef& items, const OutputRegion& region, std::int32_t itemCount,
                    std::int32_t p1, float p2, float p3, float p4, float p5);

} // namespace me
