/*
 * Brings a picture from host memory onto the device and composes it with a frame. The pixels
 * travel from the host image to a device buffer, from there into an intermediate texture, and that
 * texture is laid over the frame in the output. The text variant only draws the picture first and
 * converts the rectangle, then follows the same path.
 */
#include "gpu/passes/overlay/text_overlay.h"

#include "gpu/passes/blend/blend_passes.h"
#include "gpu/passes/core/image_buffer.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/image/pass_arguments.h"
#include "gpu/passes/transfer/transfer_passes.h"

#include <juce_graphics/juce_graphics.h>

namespace me {

void overlayHostPicture(PassContext& context, const ImageBuffer& picture,
                        const TextureHandle& frame, const TextureHandle& output,
                        const OutputRegion& region, const OutputRegion& overlayRect) {
    // The texture has the picture's own size and origin; only overlayRect decides where it lands
    // in the frame.
    const OutputRegion size{0, 0, picture.geometry.rect.width, picture.geometry.rect.height};
    OwnedMemoryRef pixels;
    context.allocateMemory(picture.geometry.totalBytes, pixels, AllocOptions().forDevice());
    // The copy is asynchronous, so the picture's host memory must stay unchanged until it has run.
    context.copyMemory(pixels, picture.memory, CopyRegion().setAsync());
    TextureHandle texture;
    createIntermediate(context, texture, "txt", size, 0, 2, 2);
    // The row length is passed apart from the width because rows in the buffer may be longer than
    // the visible picture.
    unpackBufferPass(context, pixel::kFloat, texture, size,
                     std::int32_t(picture.geometry.rowPixels), pixels);
    overlayPass(context, frame, texture, output, region, overlayRect);
}

void drawTextOverlayPass(PassContext& context, OverlayPicture& text, std::uint32_t horizontalAlign,
                         std::uint32_t verticalAlign, const TextureHandle& frame,
                         const TextureHandle& output, const OutputRegion& region,
                         const juce::Rectangle<int>& overlayRect) {
    // The reference lasts only until the next draw, so it is used at once and not kept.
    const ImageBuffer& picture = text.draw(context, horizontalAlign, verticalAlign);
    overlayHostPicture(
        context, picture, frame, output, region,
        {overlayRect.getX(), overlayRect.getY(), overlayRect.getWidth(), overlayRect.getHeight()});
}

} // namespace me
