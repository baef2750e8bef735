#pragma once

#include "effects/cpu/cpu_image.h"

#include <cstddef>
#include <cstdint>

namespace me {

// Walks one image row by row from an integer position.
struct RowCursor {
    std::ptrdiff_t rowStep = 0;
    std::ptrdiff_t pixelStep = 0;
    std::byte* rowStart = nullptr;
    std::byte* current = nullptr;

    // In picture order: a bottom-up image is walked from its top row upwards in memory.
    static RowCursor at(const CpuImage& image, std::int32_t x, std::int32_t y);
    // In memory order, whatever the row orientation.
    static RowCursor raw(const CpuImage& image, std::int32_t x, std::int32_t y);

    void nextRow(std::int32_t n = 1, bool reset = true) {
        rowStart += n * rowStep;
        current = reset ? rowStart : current + n * rowStep;
    }
};

// One axis of a fractional area [p, q): the first and last cells it touches and their weights.
struct CoverageSpan {
    std::int32_t first = 0;
    std::int32_t last = 0;
    float firstWeight = 0.0f;
    float lastWeight = 0.0f;

    static CoverageSpan of(float p, float q);
    void clampTo(std::int32_t low, std::int32_t high);
    // The weight of a cell in [first, last]; the first weight wins where first == last.
    float weightAt(std::int32_t cell) const {
        return cell == first ? firstWeight : (cell == last ? lastWeight : 1.0f);
    }
};

// Walks the cells of a float rectangle of an image with their coverage weights.
class AreaCursor {
public:
    AreaCursor(const CpuImage& image, const FloatRect& area);

    std::int32_t x() const { return x_; }
    std::int32_t y() const { return y_; }
    float wx() const { return wx_; }
    float wy() const { return wy_; }
    float weight() const { return wx_ * wy_; }
    std::byte* address() const { return current_; }
    bool atRowEnd() const { return x_ > xs_.last; }
    bool atEnd() const { return y_ > ys_.last; }
    const CoverageSpan& xSpan() const { return xs_; }
    const CoverageSpan& ySpan() const { return ys_; }

    void nextPixel() {
        ++x_;
        current_ += pixelStep_;
        wx_ = xs_.weightAt(x_);
    }
    void nextRow();
    // Where the current cell lies in the image's rect, as fractions of its size.
    std::pair<float, float> position() const;

private:
    IntRect rect_;
    CoverageSpan xs_, ys_;
    std::int32_t x_ = 0, y_ = 0;
    float wx_ = 0.0f, wy_ = 0.0f;
    std::ptrdiff_t rowStep_ = 0, pixelStep_ = 0;
    std::byte* rowStart_ = nullptr;
    std::byte* current_ = nullptr;
};

} // namespace me
