#pragma once

#include "gpu/backends/devices/memory_ref.h"
#include "gpu/backends/devices/output_region.h"
#include "gpu/passes/core/owned_memory_ref.h"

#include <cstdint>

namespace me {

class ImageBuffer;
class TextureHandle;
struct PassContext;

inline constexpr int kBoundsReduceEntry = 66;

// The host copy of the device's bounds and the 16-byte device buffer they come from, for one
// measurement call.
struct BoundsScratch {
    static constexpr std::uint64_t kByteSize = 16;

    BoundsScratch() = default;
    BoundsScratch(const BoundsScratch&) = delete;
    BoundsScratch& operator=(const BoundsScratch&) = delete;

    // Sets the values to (width, -1, height, -1) of the region and copies them to the device
    // buffer, allocated on first use.
    void reset(PassContext& context, const OutputRegion& region);
    // Copies the device buffer into the values; they are present when it returns.
    void readBack(PassContext& context);

    std::int32_t values[4] = {}; // minX, maxX, minY, maxY, also the device buffer's layout
    MemoryRef hostView = MemoryRef::host(values, kByteSize);
    OwnedMemoryRef device;
};

// A pixel box, half-open in use, and the region's last column and row.
struct PixelBox {
    std::int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::int32_t lastX = 0, lastY = 0;
};

struct ContentBox {
    std::int32_t width = 0, height = 0, x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    std::int32_t dx2 = 0, dy2 = 0; // x0 + x1 - region width, and for y
    std::int32_t cx = 0, cy = 0;   // (x0 + x1) / 2, and for y
};

// Where a texture's or a layer's content lies: the whole box in pixels and normalised to the
// output region, then the first and the second measured box (both the whole box for one
// measurement).
struct ContentBounds {
    std::int32_t width = 0, height = 0, dx2 = 0, dy2 = 0, cx = 0, cy = 0;
    float u = 0, v = 0, w = 0, h = 0; // centre and size over the output region
    ContentBox first;
    ContentBox second;

    // u, v, w and h from the whole box and the context's output region.
    void normalise(const PassContext& context);
};

// Covered pixels are those whose alpha exceeds the threshold (docs/kernels.md, entry 66).
void boundsReducePass(PassContext& context, TextureHandle& texture, const OutputRegion& region,
                      float threshold, MemoryRef& device);

PixelBox textureBounds(PassContext& context, const OutputRegion& region, BoundsScratch& scratch,
                       TextureHandle& texture, std::int32_t marginX, std::int32_t marginY);
// A layer known to be full or empty (its state) is not measured; a measured layer's state
// records what was found. A null layer gives the empty box.
PixelBox layerBounds(PassContext& context, const OutputRegion& region, BoundsScratch& scratch,
                     ImageBuffer* layer, TextureHandle& texture, std::int32_t marginX,
                     std::int32_t marginY);
ContentBounds toContentBounds(const PassContext& context, const OutputRegion& region,
                              const PixelBox& box);

ContentBounds textureContentBounds(PassContext& context, const OutputRegion& region,
                                   TextureHandle& texture, std::int32_t margin);
ContentBounds textureContentBounds2(PassContext& context, const OutputRegion& region,
                                    TextureHandle& texture, std::int32_t marginX,
                                    std::int32_t marginY);
ContentBounds layerContentBounds(PassContext& context, const OutputRegion& region,
                                 ImageBuffer* layer, TextureHandle& texture, std::int32_t margin);
ContentBounds layerContentBounds2(PassContext& context, const OutputRegion& region,
                                  ImageBuffer* layer, TextureHandle& texture, std::int32_t marginX,
                                  std::int32_t marginY);
// The union of both layers' boxes, layer A's box first and layer B's second.
ContentBounds twoLayerContentBounds(PassContext& context, const OutputRegion& region,
                                    ImageBuffer* layerA, TextureHandle& textureA,
                                    ImageBuffer* layerB, TextureHandle& textureB,
                                    std::int32_t margin);

} // namespace me
