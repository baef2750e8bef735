#pragma once

#include "runtime/text/stored_message.h"

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace me {

class PropertyBag;

// The primitive-list kernel reads its shapes as 32-bit cells: floats, and colour words copied
// as they were given.
using DrawCell = std::uint32_t;
using DrawCells = std::vector<DrawCell>;
// Red, green, blue and opacity.
using DrawColour = std::array<float, 4>;
// Maps a segment's sample parameter t in [0, 1) to where the sample lies along it.
using SampleEasing = std::function<float(float)>;

inline void appendCell(DrawCells& cells, float value) {
    cells.push_back(std::bit_cast<DrawCell>(value));
}
inline float cellValue(DrawCell cell) {
    return std::bit_cast<float>(cell);
}

// One 2-D shape of a frame's draw list. Its geometry is computed once, in the constructor of its
// class; afterwards it only copies stored numbers into cells and properties.
class DrawPrimitive {
public:
    // Type codes, as the kernel reads them from a primitive's first cell.
    enum Type : std::int32_t {
        kMarker = 1,
        kLine = 2,
        kDisc = 3,
        kRotatedRect = 4,
        kSegment = 5,
        kRing = 6,
        kBox = 7,
    };
    // type, the four colour words, flag
    static constexpr std::int32_t kBaseCells = 6;

    DrawPrimitive(const DrawPrimitive&) = delete;
    DrawPrimitive& operator=(const DrawPrimitive&) = delete;
    virtual ~DrawPrimitive() = default;

    // Writes the main values under keys made of the name and a suffix.
    virtual void writeProperties(PropertyBag& bag) const = 0;
    // The base cells, then the class's own.
    void appendCells(DrawCells& cells) const;

    std::int32_t type() const { return type_; }
    std::int32_t cellCount() const { return cellCount_; }
    const DrawColour& colour() const { return colour_; }
    bool flag() const { return flag_; }
    // The stored prefix and the builder's name.
    const std::string& name() const { return name_; }

protected:
    DrawPrimitive(Type type, std::int32_t ownCells, const DrawColour& colour, bool flag,
                  std::string_view name);

    virtual void appendShapeCells(DrawCells& cells) const = 0;
    std::string key(StoredMessage suffix) const;

private:
    std::int32_t type_;
    std::int32_t cellCount_;
    DrawColour colour_;
    bool flag_;
    std::string name_;
};

} // namespace me
