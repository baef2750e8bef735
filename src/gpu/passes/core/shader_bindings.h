#pragma once

#include <cstdint>

namespace me {

class MemoryRef;
class TextureHandle;

// A texture bound to a kernel launch.
struct TextureBinding {
    static constexpr std::uint8_t kWritten = 0;
    static constexpr std::uint8_t kRead = 1;

    std::uint8_t access = kRead;
    TextureHandle* texture = nullptr;
    bool optional = false; // may hold no texture
};

// Memory bound to a kernel launch.
struct BufferBinding {
    MemoryRef* memory = nullptr;
    bool optional = false; // may hold no memory
};

} // namespace me
