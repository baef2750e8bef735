#pragma once

#include "effects/render/slot_registry.h"
#include "effects/text/overlay_text_table.h"
#include "gpu/passes/core/texture_handle.h"

#include <array>
#include <cstdint>

namespace me {

// What one GPU stage carries from the frame preparation to the output. Members are destroyed
// in reverse order: the textures (slot 9 first), the callbacks, then the two text tables.
struct FrameState {
    static constexpr std::size_t kTextureSlots = 10;
    static constexpr std::size_t kOutputSlot = 9;
    static constexpr const char* kSlotName = "F";

    FrameState();
    FrameState(const FrameState&) = delete;
    FrameState& operator=(const FrameState&) = delete;

    TextureHandle& output() { return textures[kOutputSlot]; }
    // Lets go of the textures of the effect's passes; the output stays.
    void releasePassTextures();

    std::uint8_t transformFlag = 0;
    float transformAmount = 1.0f;
    std::uint8_t useOutputRect = 1; // the input transform targets the output rectangle
    OverlayTextTable messages;
    OverlayTextTable notes;
    SlotRegistry callbacks;
    std::array<TextureHandle, kTextureSlots> textures;
};

} // namespace me
