#pragma once

#include "gpu/backends/devices/output_region.h"

#include <cstdint>

namespace juce {
template <typename>
class Rectangle;
} // namespace juce

// Text drawn on the CPU at its own size and laid over a frame on the device.
namespace me {

class ImageBuffer;
class TextureHandle;
struct PassContext;

// What the overlay shows: a picture of its own size, drawn with two alignments (horizontal 0
// left, 1 centre, 2 right; vertical 0 top, 1 middle, 2 bottom) into a cleared, transparent
// image. The effects layer implements it with its text grid and CPU images.
class OverlayPicture {
public:
    virtual ~OverlayPicture() = default;

    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    // The drawn picture as four floats per pixel (pixel type 0), top row first, in host memory
    // that stays valid until the next draw or the object's end.
    virtual const ImageBuffer& draw(PassContext& context, std::uint32_t horizontalAlign,
                                    std::uint32_t verticalAlign) = 0;
};

// Uploads the picture and lays it over the frame into the output: the picture's top row at
// overlayRect's top, overlayRect in the region's pixels with y from the top.
void overlayHostPicture(PassContext& context, const ImageBuffer& picture,
                        const TextureHandle& frame, const TextureHandle& output,
                        const OutputRegion& region, const OutputRegion& overlayRect);

void drawTextOverlayPass(PassContext& context, OverlayPicture& text, std::uint32_t horizontalAlign,
                         std::uint32_t verticalAlign, const TextureHandle& frame,
                         const TextureHandle& output, const OutputRegion& region,
                         const juce::Rectangle<int>& overlayRect);

} // namespace me
