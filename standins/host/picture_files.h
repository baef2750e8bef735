#pragma once

// Pictures as effect-host reads and writes them: 8-bit RGBA, rows from the top, PNG and JPEG
// files, a generated test pattern, and the host's pixel formats they become.

#include <cstdint>
#include <string>
#include <vector>

namespace me::standin {

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgba; // 4 bytes a pixel, rows from the top

    Picture() = default;
    Picture(std::int32_t width, std::int32_t height);
    std::uint8_t* row(std::int32_t y) { return rgba.data() + std::size_t(y) * rowBytes(); }
    const std::uint8_t* row(std::int32_t y) const {
        return rgba.data() + std::size_t(y) * rowBytes();
    }
    std::size_t rowBytes() const { return std::size_t(width) * 4; }
};

// A PNG or JPEG file, told apart by its first bytes. False with a reason when it cannot be read.
bool readPicture(const std::string& path, Picture& out, std::string& error);
bool writePng(const std::string& path, const Picture& picture, std::string& error);

// A pattern that looks different under every flip and turn: colour ramps across and down, a
// checkerboard in the top-left quarter, a bright bar along the top edge and a dot right of
// centre.
Picture testPattern(std::int32_t width, std::int32_t height);
// The picture scaled to the size, each target pixel taking the source pixel under its centre.
Picture resized(const Picture& picture, std::int32_t width, std::int32_t height);

// The host's pixel layouts, channels in memory order B, G, R, A.
enum class PixelLayout { kByte, kFloat, kHalf };
std::size_t bytesPerPixel(PixelLayout layout);
// One picture row into a host row and back; floats and halves carry 0 to 1, and a value outside
// that range is clamped when it becomes a byte.
void packRow(const std::uint8_t* rgba, std::int32_t width, PixelLayout layout, void* out);
void unpackRow(const void* in, std::int32_t width, PixelLayout layout, std::uint8_t* rgba);

} // namespace me::standin
