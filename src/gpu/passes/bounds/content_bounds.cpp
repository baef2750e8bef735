/*
 * Finds the box that a reduce kernel reports for a texture and turns it into sizes, centre offsets
 * and normalised coordinates. A measurement seeds four integers, uploads them, launches the kernel
 * and reads them back, in that order, through a BoundsScratch that is reset before each launch. A
 * layer's state can settle its box without a launch, and a measurement updates that state. Margins
 * are added after the box is settled, and toContentBounds derives the remaining values from the
 * widened box.
 */
#include "gpu/passes/bounds/content_bounds.h"

#include "gpu/passes/core/image_buffer.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "runtime/values/vector_math.h"

#include <algorithm>

namespace me {
namespace {

// Crossed, with the low edges at the last pixel and the high edges at 0, so that a min and max
// with a measured box gives that box back. Its width is negative: -99 for a region 100 wide.
PixelBox emptyBox(const OutputRegion& region) {
    const std::int32_t lastX = region.width - 1, lastY = region.height - 1;
    return {lastX, 0, lastY, 0, lastX, lastY};
}

PixelBox measure(PassContext& context, const OutputRegion& region, BoundsScratch& scratch,
                 TextureHandle& texture) {
    scratch.reset(context, region);
    boundsReducePass(context, texture, region, 0.0f, scratch.device);
    scratch.readBack(context);
    PixelBox box = emptyBox(region);
    const std::int32_t* v = scratch.values;
    // The high values are last pixels, hence the + 1 for an exclusive end: 10 and 19 give x0 = 10
    // and x1 = 20. Seeds that come back unchanged (the width and -1) give lastX and 0, the same as
    // emptyBox.
    box.x0 = std::min(v[0], box.lastX);
    box.x1 = v[1] + 1 > 0 ? v[1] + 1 : 0;
    box.y0 = std::min(v[2], box.lastY);
    box.y1 = v[3] + 1 > 0 ? v[3] + 1 : 0;
    return box;
}

PixelBox withMargins(PixelBox box, std::int32_t marginX, std::int32_t marginY) {
    // Low edges stop at 0 and high ones at the region's size: in a width of 100 a margin of 10
    // turns 5 to 20 into 0 to 30.
    box.x0 = std::max(box.x0 - marginX, 0);
    box.x1 = std::min(box.x1 + marginX, box.lastX + 1);
    box.y0 = std::max(box.y0 - marginY, 0);
    box.y1 = std::min(box.y1 + marginY, box.lastY + 1);
    return box;
}

ContentBox contentBox(const OutputRegion& region, const PixelBox& b) {
    ContentBox c;
    c.width = b.x1 - b.x0;
    c.height = b.y1 - b.y0;
    c.x0 = b.x0;
    c.x1 = b.x1;
    c.y0 = b.y0;
    c.y1 = b.y1;
    // Twice the distance between the two centres, which keeps half pixels in an integer: 10 to 21
    // in a width of 100 gives -69, or -34.5 pixels. cx loses the half: 31 / 2 = 15.
    c.dx2 = b.x0 + b.x1 - region.width;
    c.dy2 = b.y0 + b.y1 - region.height;
    c.cx = (b.x0 + b.x1) / 2;
    c.cy = (b.y0 + b.y1) / 2;
    return c;
}

} // namespace

void BoundsScratch::reset(PassContext& context, const OutputRegion& region) {
    // The seeds lie outside the region, so they cannot be mistaken for a pixel. They are written
    // anew each time because readBack leaves the previous results here.
    values[0] = region.width;
    values[1] = -1;
    values[2] = region.height;
    values[3] = -1;
    // Allocated on first use and kept, so that two measurements can share one block.
    if (device.blockHandle() == nullptr)
        context.allocateMemory(kByteSize, device, AllocOptions().forDevice());
    context.copyMemory(device, hostView, CopyRegion().setAsync());
}

void BoundsScratch::readBack(PassContext& context) {
    context.copyMemory(hostView, device, CopyRegion());
}

void ContentBounds::normalise(const PassContext& context) {
    // Scaled by the context's output rectangle, not by the region the box was measured in. It
    // reads dx2, dy2, width and height, so those must be set first; a centred box (dx2 = 0) gives
    // u = kB.
    const float outW = static_cast<float>(context.outputRect.width);
    const float outH = static_cast<float>(context.outputRect.height);
    u = static_cast<float>(dx2) / outW * kB + kB;
    v = static_cast<float>(dy2) / outH * kB + kB;
    w = static_cast<float>(width) / outW;
    h = static_cast<float>(height) / outH;
}

void boundsReducePass(PassContext& context, TextureHandle& texture, const OutputRegion& region,
                      float threshold, MemoryRef& device) {
    unsigned char block[28] = {};
    // The bindings hold pointers to these two locals, so they must live until execute returns.
    TextureHandle source(texture);
    MemoryRef view(device);
    const TextureBinding textures[] = {{TextureBinding::kRead, &source, false}};
    const BufferBinding buffers[] = {{&view, false}};
    context.shaderTable->entry(kBoundsReduceEntry)
        .execute(context, block, sizeof block, textures, buffers, region, threshold);
}

PixelBox textureBounds(PassContext& context, const OutputRegion& region, BoundsScratch& scratch,
                       TextureHandle& texture, std::int32_t marginX, std::int32_t marginY) {
    return withMargins(measure(context, region, scratch, texture), marginX, marginY);
}

PixelBox layerBounds(PassContext& context, const OutputRegion& region, BoundsScratch& scratch,
                     ImageBuffer* layer, TextureHandle& texture, std::int32_t marginX,
                     std::int32_t marginY) {
    // Of the layers that are not empty, only a kReady one is measured. New content in a kMarked or
    // kMissing layer goes unseen until its state is set back to kReady.
    PixelBox box = emptyBox(region);
    if (layer == nullptr) {
        // the empty box; nothing to record
    } else if (layer->isEmpty()) {
        layer->setState(ImageBuffer::kMissing);
    } else if (layer->geometry.state == ImageBuffer::kReady) {
        box = measure(context, region, scratch, texture);
        // Judged before the margins are added, so the state depends on the content alone.
        if (box.y1 < box.y0 || box.x0 > box.x1)
            layer->setState(ImageBuffer::kMissing);
        else if (box.x0 == 0 && box.x1 == box.lastX && box.y0 == 0 && box.y1 == box.lastY)
            layer->setState(ImageBuffer::kMarked);
        else
            layer->setState(ImageBuffer::kReady);
    } else if (layer->geometry.state == ImageBuffer::kMarked) {
        box.x0 = 0;
        box.x1 = box.lastX;
        box.y0 = 0;
        box.y1 = box.lastY;
    } else if (layer->geometry.state != ImageBuffer::kMissing) {
        box.x0 = box.x1 = box.y0 = box.y1 = 0;
    }
    return withMargins(box, marginX, marginY);
}

ContentBounds toContentBounds(const PassContext& context, const OutputRegion& region,
                              const PixelBox& box) {
    ContentBounds out;
    const ContentBox whole = contentBox(region, box);
    out.width = whole.width;
    out.height = whole.height;
    out.dx2 = whole.dx2;
    out.dy2 = whole.dy2;
    out.cx = whole.cx;
    out.cy = whole.cy;
    out.first = whole;
    out.second = whole;
    out.normalise(context);
    return out;
}

ContentBounds textureContentBounds2(PassContext& context, const OutputRegion& region,
                                    TextureHandle& texture, std::int32_t marginX,
                                    std::int32_t marginY) {
    BoundsScratch scratch;
    return toContentBounds(context, region,
                           textureBounds(context, region, scratch, texture, marginX, marginY));
}

ContentBounds textureContentBounds(PassContext& context, const OutputRegion& region,
                                   TextureHandle& texture, std::int32_t margin) {
    return textureContentBounds2(context, region, texture, margin, margin);
}

ContentBounds layerContentBounds2(PassContext& context, const OutputRegion& region,
                                  ImageBuffer* layer, TextureHandle& texture, std::int32_t marginX,
                                  std::int32_t marginY) {
    BoundsScratch scratch;
    return toContentBounds(context, region,
                           layerBounds(context, region, scratch, layer, texture, marginX, marginY));
}

ContentBounds layerContentBounds(PassContext& context, const OutputRegion& region,
                                 ImageBuffer* layer, TextureHandle& texture, std::int32_t margin) {
    return layerContentBounds2(context, region, layer, texture, margin, margin);
}

ContentBounds twoLayerContentBounds(PassContext& context, const OutputRegion& region,
                                    ImageBuffer* layerA, TextureHandle& textureA,
                                    ImageBuffer* layerB, TextureHandle& textureB,
                                    std::int32_t margin) {
    BoundsScratch scratch;
    // One scratch serves both in turn; a holds its own numbers, so the second measurement cannot
    // change it.
    const PixelBox a = layerBounds(context, region, scratch, layerA, textureA, margin, margin);
    const PixelBox b = layerBounds(context, region, scratch, layerB, textureB, margin, margin);
    PixelBox joined = a;
    // The margins are already in a and b: 10 to 20 and 15 to 40 join to 10 to 40.
    joined.x0 = std::min(a.x0, b.x0);
    joined.x1 = std::max(a.x1, b.x1);
    joined.y0 = std::min(a.y0, b.y0);
    joined.y1 = std::max(a.y1, b.y1);
    ContentBounds out = toContentBounds(context, region, joined);
    // Only the two parts are replaced; u, v, w and h stay those of the joined box.
    out.first = contentBox(region, a);
    out.second = contentBox(region, b);
    return out;
}

} // namespace me
