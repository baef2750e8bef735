/*
 * Draws the frame's messages on the CPU and lays them over the output texture on the GPU. The
 * messages fill a glyph grid, the grid becomes a float image as large as the output, and the
 * passes combine image and output into the scratch texture. The closing swap turns the scratch
 * into the new output.
 */
#include "effects/render/message_overlay.h"

#include "effects/cpu/image_pair.h"
#include "effects/render/frame_state.h"
#include "effects/render/preprocess.h"
#include "effects/render/render_context.h"
#include "effects/render/render_passes.h"
#include "effects/render_constants.h"
#include "effects/text/text_grid.h"

#include <algorithm>
#include <cstring>

namespace me {

OutputRegion overlayClip(const RenderContext& render, const OutputRegion& textureRect) {
    // The edges are kept in 64 bits because x + width of two large 32-bit values could overflow.
    std::int64_t left = render.outputRect.x;
    std::int64_t top = render.outputRect.y;
    std::int64_t right = left + render.outputRect.width;
    std::int64_t bottom = top + render.outputRect.height;
    for (const OutputRegion* r : {&render.region0, &render.layerRect, &textureRect}) {
        left = std::max<std::int64_t>(left, r->x);
        top = std::max<std::int64_t>(top, r->y);
        right = std::min<std::int64_t>(right, std::int64_t(r->x) + r->width);
        bottom = std::min<std::int64_t>(bottom, std::int64_t(r->y) + r->height);
    }
    // Rectangles that do not meet leave right below left: left 100 and right 80 give width 0, not
    // -20.
    return {std::int32_t(left), std::int32_t(top),
            std::int32_t(std::max<std::int64_t>(0, right - left)),
            std::int32_t(std::max<std::int64_t>(0, bottom - top))};
}

CpuImage drawGridImage(const GlyphGrid& grid, const OutputRegion& rect, std::int32_t horizontal,
                       std::int32_t vertical) {
    CpuImage image;
    if (rect.width <= 0 || rect.height <= 0)
        return image;
    const IntRect area{0, 0, rect.width, rect.height};
    const ImageDesc desc(pixel::kFloat, 0,
                         bytesPerPixelOf(pixel::kFloat) * std::uint64_t(rect.width), 0, area,
                         ScaleRatio(), 1, 0);
    if (!image.allocate(desc))
        return image;
    // Zero bytes are 0.0f in each channel, so whatever the grid does not touch stays transparent.
    std::memset(image.memory().data(), 0, desc.totalBytes);
    ImagePair pair;
    if (pair.fromImage(image))
        TextGrid::draw(grid, pair, horizontal, vertical);
    return image;
}

void drawMessageOverlay(CallContext&, RenderContext& render, FrameState& frame,
                        TextureHandle& output, TextureHandle& scratch) {
    const OutputRegion q = textureRect(output);
    if (q.width <= 0 || q.height <= 0)
        return;
    setupOutputTexture(render, scratch, q, false);
    const OutputRegion clip = overlayClip(render, q);
    // The grid follows the texture's proportions; the area test above keeps this division from
    // meeting a zero height.
    GlyphGrid grid =
        GlyphGrid::layoutFor(render::kOverlayCells, float(q.width) / float(q.height), 0);
    grid.fill(frame.messages);
    const CpuImage image = drawGridImage(grid, q, TextGrid::kStart, TextGrid::kEnd);
    render.passes->overlayImage(render, image, output, scratch, q, clip);
    swapTextures(output, scratch);
}

} // namespace me
