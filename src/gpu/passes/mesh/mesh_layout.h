#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The GPU-facing layouts of meshes: 40-byte vertices and 128-byte triangle items, little-endian
// 32-bit fields at fixed offsets, read and written with memcpy.
namespace me::mesh {

inline constexpr std::size_t kVertexBytes = 40;
inline constexpr std::size_t kVertexX = 0;
inline constexpr std::size_t kVertexY = 4;
inline constexpr std::size_t kVertexDepth = 8; // the transformed z with its sign flipped
inline constexpr std::size_t kVertexU = 12;
inline constexpr std::size_t kVertexV = 16;
inline constexpr std::size_t kVertexColour = 20; // four floats, the fourth scaled by the alpha
inline constexpr std::size_t kVertexId = 36;     // i32

inline constexpr std::size_t kItemBytes = 128;
inline constexpr std::int32_t kItemWords = 32;
inline constexpr std::size_t kItemScreen = 0;        // x, y of A, B, C
inline constexpr std::size_t kItemInverseDepth = 24; // of A, B, C
inline constexpr std::size_t kItemUv = 36;           // u, v over z of A, B, C
inline constexpr std::size_t kItemAlpha = 60;
inline constexpr std::size_t kItemId = 64;       // i32, of the cell's first vertex
inline constexpr std::size_t kItemRowCount = 68; // i32, items of the row; 0 in a placeholder
inline constexpr std::size_t kItemRowEnd = 72;   // i32, words from the array's start
inline constexpr std::size_t kItemWinding = 76;  // +1 or -1
inline constexpr std::size_t kItemColours = 80;  // four over z of A, B, C

template <class T>
inline void put(std::byte* base, std::size_t offset, T value) {
    std::memcpy(base + offset, &value, sizeof value);
}
template <class T>
inline T get(const std::byte* base, std::size_t offset) {
    T value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

} // namespace me::mesh
