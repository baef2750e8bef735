#pragma once

// Moving an image buffer's pixels into and out of a device texture through the transfer passes.
namespace me {

class ImageBuffer;
class OwnedMemoryRef;
class TextureHandle;
struct PassContext;

// The buffer's pixels into the texture. Memory the device reaches is unpacked in place; host
// memory is staged in `scratch`, which is reused while it is large enough and reachable by
// the device. Nothing is written when the scratch cannot be allocated.
void writeTexture(const ImageBuffer& image, PassContext& context, TextureHandle& texture,
                  OwnedMemoryRef& scratch);

// The texture's pixels into the buffer. A texture of the buffer's own pixel type that fits in it
// is read directly; otherwise it is packed on the device in the buffer's pixel type and copied
// over. Nothing happens without a texture.
void readTexture(ImageBuffer& image, PassContext& context, TextureHandle& texture);

} // namespace me
