#pragma once

// A stand-in for the text grid: a 5 x 7 "F", asymmetric both ways, in opaque white on a
// transparent 12 x 9 picture, placed by the two alignments. Rows are 16 pixels apart, so the
// upload must honour a pitch above the width.

#include "gpu/passes/core/image_buffer.h"
#include "gpu/passes/overlay/text_overlay.h"

#include <array>
#include <vector>

namespace me::test {

class GlyphPicture final : public OverlayPicture {
public:
    static constexpr int kWidth = 12, kHeight = 9, kPitchPixels = 16;
    static constexpr int kGlyphWidth = 5, kGlyphHeight = 7;

    std::int32_t width() const override { return kWidth; }
    std::int32_t height() const override { return kHeight; }

    const ImageBuffer& draw(PassContext&, std::uint32_t horizontalAlign,
                            std::uint32_t verticalAlign) override {
        pixels_.assign(std::size_t(4 * kPitchPixels * kHeight), 0.0f);
        left = int(horizontalAlign) * (kWidth - kGlyphWidth) / 2;
        top = int(verticalAlign) * (kHeight - kGlyphHeight) / 2;
        for (int y = 0; y < kGlyphHeight; ++y)
            for (int x = 0; x < kGlyphWidth; ++x)
                if (inGlyph(x, y))
                    for (int c = 0; c < 4; ++c)
                        pixels_[std::size_t(4 * ((top + y) * kPitchPixels + left + x) + c)] = 1;
        buffer_.bindHostMemory(
            ImageDesc(pixel::kFloat, 1, 16 * kPitchPixels, 0, {0, 0, kWidth, kHeight}, {}, 0, 0),
            pixels_.data());
        return buffer_;
    }

    // The "F": a full column on the left, a full top bar and a shorter middle bar.
    static bool inGlyph(int x, int y) { return x == 0 || y == 0 || (y == 3 && x < 4); }

    // The drawn picture's pixel (x, y), row 0 at the top.
    std::array<float, 4> at(int x, int y) const {
        const float* p = &pixels_[std::size_t(4 * (y * kPitchPixels + x))];
        return {p[0], p[1], p[2], p[3]};
    }

    int left = 0, top = 0;

private:
    std::vector<float> pixels_;
    ImageBuffer buffer_{ImageBuffer::kInput};
};

} // namespace me::test
