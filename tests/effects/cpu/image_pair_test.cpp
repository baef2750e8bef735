/*
 * Checks the image descriptions, the pair of a float working image and a host-format destination,
 * and the drawing and filling done on it. The drawing cases follow one path: fromHostBuffer sizes
 * the pair for a 10 x 5 output, pixels are drawn into the working image, and the result is read
 * back there. Conversion cases go on to convertToDestination. Both images of such a pair lie in
 * the same memory, so working pixels have to be read before the conversion.
 */
#include "effects/cpu/cpu_drawing.h"
#include "effects/cpu/image_pair.h"
#include "effects/cpu/pixel_codecs.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace me {
namespace {

TEST(ImageDesc, DerivesSizesFromTypeAndRowBytes) {
    // Three float pixels of 16 bytes make 48 content bytes in a 100-byte row; the row could hold
    // 100 / 16 = 6 pixels, and four rows take 400 bytes.
    const ImageDesc d(pixel::kFloat, 0, 100, 0, {0, 0, 3, 4}, {}, 0, 0);
    EXPECT_EQ(d.bytesPerPixel, 16u);
    EXPECT_EQ(d.contentRowBytes, 48u);
    EXPECT_EQ(d.rowPixels, 6u); // rounds down
    EXPECT_EQ(d.totalBytes, 400u);
    EXPECT_FLOAT_EQ(ScaleRatio(3, 2).value, 1.5f);
    EXPECT_EQ(ImageDesc(7, 0, 100, 0, {0, 0, 3, 4}, {}, 0, 0).bytesPerPixel, 0u);
    EXPECT_FALSE(ImageDesc(7, 0, 100, 0, {0, 0, 3, 4}, {}, 0, 0).isDrawable());
}

TEST(ImageDesc, OversizedOrNegativeSizesGiveNoBytes) {
    // Four rows of nearly 2^63 bytes do not fit in 64 bits, and the total has to become 0 instead
    // of wrapping round.
    const ImageDesc huge(pixel::kFloat, 0, std::numeric_limits<std::uint64_t>::max() / 2, 0,
                         {0, 0, 1, 4}, {}, 0, 0);
    EXPECT_EQ(huge.totalBytes, 0u);
    EXPECT_FALSE(huge.isDrawable());
    const ImageDesc negative(pixel::kByte, 0, 40, 0, {0, 0, -10, 5}, {}, 0, 0);
    EXPECT_EQ(negative.contentRowBytes, 0u);
    EXPECT_FALSE(negative.isDrawable());
    ImageDesc pitch;
    const std::int32_t widest = std::numeric_limits<std::int32_t>::max();
    pitch.set({0, 0, widest, 1 << 26}, pixel::kFloat);
    // About 2^31 pixels of 16 bytes by 2^26 rows is near 2^61, which still fits; the pitch of
    // about 2^61 given next, times 2^26 rows, does not.
    EXPECT_EQ(pitch.totalBytes, std::uint64_t(widest) * 16 << 26);
    pitch.update(pitch, std::numeric_limits<std::uint64_t>::max() / 8);
    EXPECT_EQ(pitch.totalBytes, 0u);
}

TEST(ImageDesc, PitchOnlyGrows) {
    ImageDesc d;
    d.set({0, 0, 100, 50}, pixel::kHalf);
    EXPECT_EQ(d.bytesPerPixel, 8u);
    EXPECT_EQ(d.contentRowBytes, 800u);
    EXPECT_EQ(d.rowPixels, 100u);
    EXPECT_EQ(d.rowBytes, 800u);
    EXPECT_EQ(d.totalBytes, 40000u);
    // A narrower rectangle shrinks the content to 60 * 8 = 480 bytes but keeps the row of 100
    // pixels.
    d.set({0, 0, 60, 50}, pixel::kHalf);
    EXPECT_EQ(d.rowPixels, 100u);
    EXPECT_EQ(d.contentRowBytes, 480u);
    // sameSize holds although origin and row bytes differ; sameLayout does not.
    EXPECT_TRUE(d.sameSize(ImageDesc(pixel::kHalf, 0, 480, 0, {5, 5, 60, 50}, {}, 0, 0)));
    EXPECT_FALSE(d.sameLayout(ImageDesc(pixel::kHalf, 0, 480, 0, {5, 5, 60, 50}, {}, 0, 0)));
    ImageDesc other;
    other.set({0, 0, 120, 10}, pixel::kByte);
    // resize takes the other's 120 x 10 size but not its 4-byte type: 120 * 8 * 10 = 9600.
    d.resize(other);
    EXPECT_EQ(d.rowPixels, 120u);
    EXPECT_EQ(d.bytesPerPixel, 8u); // its own type's size stays
    EXPECT_EQ(d.totalBytes, 9600u);
}

// A 10 x 5 output of 8-bit pixels with 48 bytes per row (8 bytes of padding).
ImageDesc byteOutput(std::uint8_t bgr) {
    return ImageDesc(pixel::kByte, bgr, 48, 0, {0, 0, 10, 5}, {}, 0, 0);
}

TEST(ImagePair, SharesOneBlockSizedForTheFloatImage) {
    ImagePair pair;
    ASSERT_TRUE(pair.fromHostBuffer(false, byteOutput(1), 2));
    // A float row needs 10 * 16 = 160 bytes, more than the destination's 48, so the shared block
    // is sized by the working image: 160 * 5 = 800.
    EXPECT_EQ(pair.working.desc().rowBytes, 160u);
    EXPECT_EQ(pair.working.desc().totalBytes, 800u);
    EXPECT_EQ(pair.destination.desc().rowBytes, 48u);
    EXPECT_EQ(pair.destination.memory().data(), pair.working.memory().data());
    EXPECT_EQ(pair.bounds, (IntRect{0, 0, 10, 5}));

    // Here the host's row of 400 bytes is longer than 160, and the working image takes it over.
    const ImageDesc wide(pixel::kByte, 0, 400, 0, {0, 0, 10, 5}, {}, 0, 0);
    ASSERT_TRUE(pair.fromHostBuffer(false, wide, 2));
    EXPECT_EQ(pair.working.desc().rowBytes, 400u);

    ImagePair moved(std::move(pair));
    EXPECT_TRUE(pair.isEmpty());
    EXPECT_FALSE(moved.isEmpty());
    // Moving a pair onto itself must not drop its memory.
    moved = std::move(moved);
    EXPECT_FALSE(moved.isEmpty());
}

// Mode 0 passes the first argument on, mode 1 gives bottom-up even for false, and mode 2 gives
// top-down even for true.
TEST(ImagePair, RowOrientationFollowsEntryAndMode) {
    EXPECT_TRUE(bottomUpFlag(true, 0));
    EXPECT_FALSE(bottomUpFlag(false, 0));
    EXPECT_TRUE(bottomUpFlag(false, 1));
    EXPECT_FALSE(bottomUpFlag(true, 2));
}

TEST(ImagePair, UnusableOutputsLeaveThePairEmpty) {
    // In order: no width, no height, 36 bytes for rows that need 10 * 4 = 40, and a pixel type
    // that is not known.
    const ImageDesc outputs[] = {
        ImageDesc(pixel::kByte, 0, 40, 0, {0, 0, 0, 5}, {}, 0, 0),
        ImageDesc(pixel::kByte, 0, 40, 0, {0, 0, 10, 0}, {}, 0, 0),
        ImageDesc(pixel::kByte, 0, 36, 0, {0, 0, 10, 5}, {}, 0, 0), // rows too short
        ImageDesc(5, 0, 40, 0, {0, 0, 10, 5}, {}, 0, 0),
    };
    for (const auto& output : outputs) {
        ImagePair pair;
        EXPECT_FALSE(pair.fromHostBuffer(false, output, 2));
        EXPECT_TRUE(pair.isEmpty());
        fillAll(pair, {1, 1, 1, 1}, false); // draws nothing, touches nothing
        EXPECT_FALSE(pair.convertToDestination().hasMemory());
    }
    CpuImage bytes;
    ASSERT_TRUE(bytes.allocate(byteOutput(0)));
    ImagePair pair;
    // The working image must be float, so a byte image is refused. A float image is used in place:
    // the pair points at its memory without owning it, so floats has to outlive the pair's use of
    // it.
    EXPECT_FALSE(pair.fromImage(bytes));
    CpuImage floats;
    ASSERT_TRUE(floats.allocate(ImageDesc(pixel::kFloat, 0, 160, 0, {0, 0, 10, 5}, {}, 0, 0)));
    EXPECT_TRUE(pair.fromImage(floats));
    EXPECT_EQ(pair.working.memory().data(), floats.memory().data());
    EXPECT_FALSE(pair.working.memory().owns());
}

// A float image whose every pixel differs: (x / 16, y / 16, (x + y) / 32, alpha).
CpuImage patternImage(std::int32_t width, std::int32_t height, std::uint8_t bottomUp, float alpha) {
    CpuImage image;
    image.allocate(ImageDesc(pixel::kFloat, 0, std::uint64_t(width) * 16, 0, {0, 0, width, height},
                             {}, bottomUp, 0));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            // Pixels are placed by coordinate, so bottomUp changes the order in memory and not the
            // picture. Sixteenths and thirty-seconds are exact in binary, which lets tests compare
            // for equality.
            const ColorF c{float(x) / 16, float(y) / 16, float(x + y) / 32, alpha};
            std::memcpy(image.pixelAddress(x, y), &c, sizeof c);
        }
    return image;
}

ColorF workingPixel(const ImagePair& pair, std::int32_t x, std::int32_t y) {
    ColorF c;
    std::memcpy(&c, pair.working.pixelAddress(x, y), sizeof c);
    return c;
}

TEST(ImagePair, InPlaceConversionEqualsAConvertedCopy) {
    for (const std::int32_t type : {pixel::kByte, pixel::kHalf, pixel::kFloat}) {
        for (const std::uint8_t bgr : {0, 1}) {
            const auto bpp = bytesPerPixelOf(type);
            // Eight spare bytes a row make a conversion that ignores the pitch show up.
            const ImageDesc output(type, bgr, bpp * 10 + 8, 0, {0, 0, 10, 5}, {}, 0, 0);
            ImagePair pair;
            ASSERT_TRUE(pair.fromHostBuffer(false, output, 2));
            const CpuImage source = patternImage(10, 5, 0, 0.75f);
            drawImage(pair, source, {0, 0, 10, 5}, {0, 0, 10, 5}, false);
            std::vector<std::uint8_t> expected;
            for (std::int32_t y = 0; y < 5; ++y) {
                for (std::int32_t x = 0; x < 10; ++x) {
                    // The expected bytes come from the working pixels before convertToDestination
                    // writes over the same memory.
                    ColorF c = workingPixel(pair, x, y);
                    if (bgr)
                        std::swap(c.r, c.b);
                    for (const float v : {c.r, c.g, c.b, c.a}) {
                        std::uint8_t bytes[4];
                        std::size_t n = 4;
                        if (type == pixel::kByte) {
                            bytes[0] = floatToByte(v);
                            n = 1;
                        } else if (type == pixel::kHalf) {
                            const std::uint16_t h = floatToCpuHalf(v);
                            std::memcpy(bytes, &h, 2);
                            n = 2;
                        } else {
                            std::memcpy(bytes, &v, 4);
                        }
                        expected.insert(expected.end(), bytes, bytes + n);
                    }
                }
            }
            const CpuImage converted = pair.convertToDestination();
            ASSERT_TRUE(converted.hasMemory());
            EXPECT_EQ(converted.memory().size(), converted.desc().totalBytes);
            std::vector<std::uint8_t> got;
            for (std::int32_t y = 0; y < 5; ++y) {
                const auto* row =
                    reinterpret_cast<const std::uint8_t*>(converted.pixelAddress(0, y));
                got.insert(got.end(), row, row + converted.desc().contentRowBytes);
            }
            EXPECT_EQ(got, expected) << "type " << type << " bgr " << int(bgr);
        }
    }
}

// Each channel must equal what floatToByte and floatToCpuHalf give for it alone, whichever path
// converted it, including NaN, infinities and negative zero.
TEST(ImagePair, ConversionKeepsTheChannelRulesForEveryValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The first four pixels hold no half subnormal, so they take the four-pixel path; the tail
    // holds the subnormals.
    const float values[] = {0.0f,      -0.0f,     1.0f,     -2.0f,    65520.0f, 1e6f,  -1e6f,
                            nan,       inf,       -inf,     0.999f,   1.5f,     -0.2f, 0.5f,
                            0x1p-14f,  131072.0f, 0x1p-24f, 0x1p-15f, 6.1e-5f,  3.0f,  0.25f,
                            -0x1p-20f, 7.0f,      8.0f,     1e-8f,    0.75f,    2.0f,  4.0f};
    constexpr std::int32_t kPixels = 7; // 28 channels: a group of four pixels and a tail
    for (const std::int32_t type : {pixel::kByte, pixel::kHalf}) {
        const auto bpp = bytesPerPixelOf(type);
        ImagePair pair;
        ASSERT_TRUE(pair.fromHostBuffer(
            false, ImageDesc(type, 0, bpp * kPixels, 0, {0, 0, kPixels, 1}, {}, 0, 0), 2));
        std::memcpy(pair.working.pixelAddress(0, 0), values, sizeof values);
        const CpuImage out = pair.convertToDestination();
        for (std::size_t i = 0; i < std::size(values); ++i) {
            if (type == pixel::kByte) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.pixelAddress(0, 0));
                EXPECT_EQ(bytes[i], floatToByte(values[i])) << values[i];
            } else {
                std::uint16_t h;
                std::memcpy(&h, out.pixelAddress(0, 0) + 2 * i, 2);
                EXPECT_EQ(h, floatToCpuHalf(values[i])) << values[i];
            }
        }
    }
}

TEST(DrawImage, BottomUpSourceComesOutUpright) {
    for (const std::uint8_t sourceBottomUp : {0, 1}) {
        ImagePair pair;
        ASSERT_TRUE(pair.fromHostBuffer(false, byteOutput(0), 2));
        const CpuImage source = patternImage(10, 5, sourceBottomUp, 1.0f);
        drawImage(pair, source, {0, 0, 10, 5}, {0, 0, 10, 5}, false);
        for (std::int32_t y = 0; y < 5; ++y)
            for (std::int32_t x = 0; x < 10; ++x)
                ASSERT_EQ(workingPixel(pair, x, y),
                          (ColorF{float(x) / 16, float(y) / 16, float(x + y) / 32, 1.0f}));
        // Row 0 of the top-down working image is the first row in memory.
        ColorF first;
        // 16 bytes in is pixel (1, 0): red 1 / 16, green 0. A bottom-up working image would have
        // row 4 here, with green 4 / 16.
        std::memcpy(&first, pair.working.memory().data() + 16, sizeof first);
        EXPECT_EQ(first.r, 1.0f / 16);
        EXPECT_EQ(first.g, 0.0f);
    }
}

TEST(DrawImage, ClipsBothSidesAndDecodesEveryFormat) {
    // An 8-bit BGR source, drawn half outside the destination: only the overlap lands, shifted.
    CpuImage source;
    // The source covers x 2 to 5 and y 3 to 4, and pixelAddress takes those coordinates rather
    // than offsets from 0.
    ASSERT_TRUE(source.allocate(ImageDesc(pixel::kByte, 1, 16, 0, {2, 3, 4, 2}, {}, 0, 0)));
    for (std::int32_t y = 3; y < 5; ++y)
        for (std::int32_t x = 2; x < 6; ++x) {
            const std::uint8_t bgra[4] = {std::uint8_t(10 * x), 0, std::uint8_t(10 * y), 255};
            std::memcpy(source.pixelAddress(x, y), bgra, 4);
        }
    ImagePair pair;
    ASSERT_TRUE(pair.fromHostBuffer(false, byteOutput(0), 2));
    fillAll(pair, {0, 0, 0, 0}, false);
    // Moving by -2 puts source x at x - 2: destination (3, 4) shows source (5, 4) with blue 50,
    // while (4, 3) would need x 6 and (0, 2) would need y 2, both outside the source.
    drawImage(pair, source, {0, 0, 8, 8}, {-2, 0, 8, 8}, false);
    // Source (2, 3) lands at (0, 3); source pixels left of x 2 do not exist.
    const ColorF landed = workingPixel(pair, 0, 3);
    EXPECT_FLOAT_EQ(landed.r, 30.0f / 255);
    EXPECT_FLOAT_EQ(landed.b, 20.0f / 255);
    EXPECT_FLOAT_EQ(workingPixel(pair, 3, 4).b, 50.0f / 255);
    EXPECT_EQ(workingPixel(pair, 4, 3).a, 0.0f);
    EXPECT_EQ(workingPixel(pair, 0, 2).a, 0.0f);

    CpuImage halves;
    ASSERT_TRUE(halves.allocate(ImageDesc(pixel::kHalf, 0, 8, 0, {0, 0, 1, 1}, {}, 0, 0)));
    // As halves, 0x3800 is 0.5 and 0x3c00 is 1.0.
    const std::uint16_t h[4] = {0x3800, 0x3c00, 0x0000, 0x3c00};
    std::memcpy(halves.pixelAddress(0, 0), h, 8);
    drawImage(pair, halves, {0, 0, 1, 1}, {9, 4, 1, 1}, true);
    EXPECT_EQ(workingPixel(pair, 9, 4), (ColorF{0.5f, 1, 0, 1}));
}

TEST(DrawImage, AreaSamplingAveragesByAlpha) {
    // Two by one: an opaque red pixel and a transparent green one sample to opaque-ish red.
    CpuImage source;
    ASSERT_TRUE(source.allocate(ImageDesc(pixel::kFloat, 0, 32, 0, {0, 0, 2, 1}, {}, 0, 0)));
    const ColorF pixels[2] = {{1, 0, 0, 1}, {0, 1, 0, 0}};
    std::memcpy(source.pixelAddress(0, 0), pixels, sizeof pixels);
    // Alpha is the plain mean, 0.5, while colour is weighted by alpha, so the transparent green
    // adds nothing and red stays 1.
    const ColorF mean = sampleArea(source, {0, 0, 2, 1});
    EXPECT_EQ(mean, (ColorF{1, 0, 0, 0.5f}));
    // From x 0.5 to 1.5 the area takes half of each pixel, which gives the same mean.
    const ColorF part = sampleArea(source, {0.5f, 0, 1.0f, 1});
    EXPECT_EQ(part, (ColorF{1, 0, 0, 0.5f}));

    ImagePair pair;
    ASSERT_TRUE(pair.fromHostBuffer(false, byteOutput(0), 2));
    fillAll(pair, {0, 0, 0, 0}, false);
    drawImage(pair, patternImage(20, 10, 1, 1.0f), {0, 0, 20, 10}, {0, 0, 10, 5}, false);
    // Each destination pixel averages a 2 x 2 block of the bottom-up source, upright.
    const ColorF c = workingPixel(pair, 3, 2);
    // Pixel (3, 2) covers source columns 6 and 7 and rows 4 and 5, hence the means 6.5 and 4.5.
    EXPECT_FLOAT_EQ(c.r, 6.5f / 16);
    EXPECT_FLOAT_EQ(c.g, 4.5f / 16);
    EXPECT_FLOAT_EQ(c.a, 1.0f);

    // A float placement half a pixel in gives the edge cells half coverage.
    fillAll(pair, {0, 0, 0, 0}, false);
    drawImageF(pair, patternImage(2, 2, 0, 1.0f), {0, 0, 2, 2}, {0.5f, 0.5f, 2.0f, 2.0f}, false);
    // The square runs from 0.5 to 2.5 each way: the corner is covered 0.5 * 0.5 = 0.25, pixel (1,
    // 1) fully, (2, 1) by half its width, and (3, 1) not at all.
    EXPECT_FLOAT_EQ(workingPixel(pair, 0, 0).a, 0.25f);
    EXPECT_FLOAT_EQ(workingPixel(pair, 1, 1).a, 1.0f);
    EXPECT_FLOAT_EQ(workingPixel(pair, 2, 1).a, 0.5f);
    EXPECT_EQ(workingPixel(pair, 3, 1).a, 0.0f);

    // A scale within the tolerance of 1 maps cell for cell: each pixel reads back exactly.
    const CpuImage pattern = patternImage(10, 5, 0, 1.0f);
    // The scale is 1.0004; without the tolerance neighbouring pixels would mix slightly and the
    // exact comparison would fail.
    drawImageF(pair, pattern, {0, 0, 10, 5}, {0.0f, 0.0f, 10.004f, 5.0f}, false);
    for (std::int32_t x = 0; x < 10; ++x)
        ASSERT_EQ(workingPixel(pair, x, 2),
                  (ColorF{float(x) / 16, 2.0f / 16, float(x + 2) / 32, 1.0f}))
            << x;
}

TEST(Fills, FractionalRectsCoverEdgeCellsInPart) {
    ImagePair pair;
    ASSERT_TRUE(pair.fromHostBuffer(false, byteOutput(0), 2));
    fillAll(pair, {0, 0, 1, 1}, false);
    fillRect(pair, {8, 3, 10, 10}, {1, 0, 0, 1}, false); // clipped to the bounds
    EXPECT_EQ(workingPixel(pair, 9, 4), (ColorF{1, 0, 0, 1}));
    EXPECT_EQ(workingPixel(pair, 7, 4), (ColorF{0, 0, 1, 1}));
    // Opaque red covers x 0.5 to 1.5, half of pixels 0 and 1, so each mixes evenly with the blue
    // below and stays opaque.
    fillRectF(pair, {0.5f, 0.0f, 1.0f, 1.0f}, {1, 0, 0, 1}, true);
    EXPECT_EQ(workingPixel(pair, 0, 0), (ColorF{0.5f, 0, 0.5f, 1}));
    EXPECT_EQ(workingPixel(pair, 1, 0), (ColorF{0.5f, 0, 0.5f, 1}));
    setPixel(pair, 2, 0, {0, 1, 0, 1}, false);
    setPixel(pair, 20, 0, {0, 1, 0, 1}, false); // outside: ignored
    EXPECT_EQ(workingPixel(pair, 2, 0), (ColorF{0, 1, 0, 1}));

    pair.convertToDestination();
    // The check reads converted bytes, so this comes after the conversion. The kept area is x 1 to
    // 8 and y 1 to 3; the corner's alpha goes to 0, while (1, 1) keeps the blue of the first fill,
    // byte 2 in RGBA order.
    pair.clearOutside({1, 1, 8, 3});
    const auto* corner = reinterpret_cast<const std::uint8_t*>(pair.destination.pixelAddress(0, 0));
    EXPECT_EQ(corner[3], 0);
    const auto* inside = reinterpret_cast<const std::uint8_t*>(pair.destination.pixelAddress(1, 1));
    EXPECT_EQ(inside[2], 255);
}

} // namespace
} // namespace me
