#pragma once

#include "effects/cpu/cpu_image.h"
#include "gpu/backends/devices/output_region.h"

namespace me {

class CallContext;
class TextureHandle;
struct FrameState;
struct GlyphGrid;
struct RenderContext;

// Draws the frame's messages over the output texture, through the scratch texture, bottom left;
// afterwards the output texture holds the result. An output without area gets no overlay.
void drawMessageOverlay(CallContext& context, RenderContext& render, FrameState& frame,
                        TextureHandle& output, TextureHandle& scratch);

// The part of the texture rectangle that the overlay may cover: inside the output, the first
// region and the layer as well.
OutputRegion overlayClip(const RenderContext& render, const OutputRegion& textureRect);

// The grid drawn into a transparent float image of the rectangle's size, its first row in
// memory the bottom row, as a texture lays out rows. Empty when the rectangle has no area.
CpuImage drawGridImage(const GlyphGrid& grid, const OutputRegion& rect, std::int32_t horizontal,
                       std::int32_t vertical);

} // namespace me
