/*
 * Gives the texture slots one shared name at construction; the release covers slots 0 to 8.
 */
#include "effects/render/frame_state.h"

namespace me {

FrameState::FrameState() {
    for (TextureHandle& texture : textures)
        texture.setName(kSlotName);
}

void FrameState::releasePassTextures() {
    for (std::size_t slot = 0; slot < kOutputSlot; ++slot)
        textures[slot].releaseTexture();
}

} // namespace me
