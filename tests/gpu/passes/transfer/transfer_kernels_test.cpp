// The unpack, pack and clear kernels on PoCL against what docs/kernels.md says they compute:
// 13 x 7 asymmetric patterns inside larger textures and padded buffers whose other pixels are
// sentinels that must survive.
#include "gpu/passes/transfer/transfer_passes.h"
#include "kernel_launch.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

using test::DeviceBuffer;
using test::launchKernel;
using test::makeTexture;
using test::readTexture;

constexpr int kW = 13, kH = 7;        // the region
constexpr int kTexW = 16, kTexH = 10; // the texture around it
constexpr int kPitch = 17, kRows = 9; // the buffer around it, in pixels
constexpr float kSentinel = -7.0f;
constexpr std::uint8_t kSentinelByte = 0xab;

// Indexed by pixel type: 0 is float, 1 is half, 2 is 8-bit, with four channels each.
constexpr int kBytesPerPixel[] = {16, 8, 4};

// Distinct in every channel, column and row, and exact in every pixel type once scaled.
int patternCode(int x, int y, int c) {
    // The mask wraps the sum into a byte: x 12, y 6, c 3 gives 84 + 174 + 183 = 441, which becomes
    // 185.
    return (x * 7 + y * 29 + c * 61) & 0xff;
}

// Builds a whole padded buffer in the given type. Only the kW x kH pixels are overwritten, so the
// four columns to the right and the two spare rows keep the sentinel byte.
std::vector<std::uint8_t> patternBuffer(std::int32_t type) {
    std::vector<std::uint8_t> bytes(std::size_t(kPitch) * kRows * kBytesPerPixel[type],
                                    kSentinelByte);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 4; ++c) {
                // Rows advance by the pitch, not by the region's width: float pixel (2, 1) starts
                // at byte (17 + 2) x 16 = 304.
                const std::size_t at = (std::size_t(y) * kPitch + x) * kBytesPerPixel[type];
                const int code = patternCode(x, y, c);
                if (type == 2) {
                    bytes[at + c] = std::uint8_t(code);
                } else if (type == 1) {
                    // Gives -10 to 21.875 in steps of 1/8, all of which a half holds exactly.
                    const std::uint16_t h = floatToHalf(float(code) / 8.0f - 10.0f);
                    std::memcpy(&bytes[at + 2 * c], &h, 2);
                } else {
                    // The added third fills the low bits of the fraction, so a detour through a
                    // narrower type would not return the same float.
                    const float f = float(code) * 1.25f - 100.0f + 1.0f / 3.0f;
                    std::memcpy(&bytes[at + 4 * c], &f, 4);
                }
            }
    return bytes;
}

// What unpacking the buffer's pixel (x, y) gives, channel c.
float unpacked(std::int32_t type, const std::vector<std::uint8_t>& buffer, int x, int y, int c) {
    // Must use the same offset formula as patternBuffer, or the expected values come from other
    // pixels.
    const std::size_t at = (std::size_t(y) * kPitch + x) * kBytesPerPixel[type];
    if (type == 2)
        return float(buffer[at + c]) / 255.0f;
    if (type == 1) {
        // Copied out rather than read through a cast pointer, which would break the aliasing rules
        // for a byte vector.
        std::uint16_t h;
        std::memcpy(&h, &buffer[at + 2 * c], 2);
        return halfToFloat(h);
    }
    float f;
    std::memcpy(&f, &buffer[at + 4 * c], 4);
    return f;
}

std::vector<float> sentinelPixels(int w, int h) {
    return std::vector<float>(std::size_t(w) * h * 4, kSentinel);
}

// The parameter is the pixel type, used directly as the index into kBytesPerPixel and the two
// entry tables.
class TransferKernels : public ::testing::TestWithParam<std::int32_t> {};

// A buffer of each pixel type goes into a float texture and comes back byte for byte; nothing
// outside the region changes on either side.
TEST_P(TransferKernels, UnpackAndPackRoundTripInsideTheRegionOnly) {
    ME_REQUIRE_POCL(device);
    const std::int32_t type = GetParam();
    const std::vector<std::uint8_t> source = patternBuffer(type);
    DeviceBuffer input(*device, source.size());
    input.write(source);
    // The texture is float for every buffer type and larger than the region, so a stray write
    // shows as a lost sentinel.
    TextureHandle texture = makeTexture(*device, 0, kTexW, kTexH, sentinelPixels(kTexW, kTexH));
    const OutputRegion region{0, 0, kW, kH};
    // The one field after the parameter header, counted in pixels rather than bytes. launchKernel
    // copies it as raw bytes, so its 32-bit type is part of the layout.
    const std::int32_t pitch = kPitch;

    const TextureBinding written[] = {{TextureBinding::kWritten, &texture, false}};
    const BufferBinding in[] = {{&input.view(), false}};
    launchKernel(*device, kUnpackEntries[type], region, pitch, written, in);
    // The comparison is exact, without tolerance: an 8-bit code must unpack to the very float that
    // code / 255 gives.
    test::expectPixels(readTexture(*device, texture), kTexW, kTexH, [&](int x, int y, int c) {
        return x < kW && y < kH ? unpacked(type, source, x, y, c) : kSentinel;
    });

    DeviceBuffer output(*device, source.size());
    // The output starts with the same byte that pads the source, so the single comparison at the
    // end covers both the packed pixels and the untouched padding.
    output.write(std::vector<std::uint8_t>(source.size(), kSentinelByte));
    const TextureBinding read[] = {{TextureBinding::kRead, &texture, false}};
    const BufferBinding out[] = {{&output.view(), false}};
    launchKernel(*device, kPackEntries[type], region, pitch, read, out);
    EXPECT_EQ(output.read<std::uint8_t>(source.size()), source);
}

INSTANTIATE_TEST_SUITE_P(PixelTypes, TransferKernels, ::testing::Values(0, 1, 2));

// Halves stay halves through a half texture.
TEST(TransferKernels, HalfTexturesKeepHalfPixelsExactly) {
    ME_REQUIRE_POCL(device);
    const std::vector<std::uint8_t> source = patternBuffer(1);
    DeviceBuffer input(*device, source.size()), output(*device, source.size());
    input.write(source);
    output.write(std::vector<std::uint8_t>(source.size(), kSentinelByte));
    // This texture has exactly the region's size, so only the buffers' padding is watched here.
    // Its type 1 storage means the values never pass through a float texture.
    TextureHandle texture = makeTexture(*device, 1, kW, kH, sentinelPixels(kW, kH));
    const std::int32_t pitch = kPitch;
    const TextureBinding written[] = {{TextureBinding::kWritten, &texture, false}};
    const TextureBinding read[] = {{TextureBinding::kRead, &texture, false}};
    const BufferBinding in[] = {{&input.view(), false}};
    const BufferBinding out[] = {{&output.view(), false}};
    // The unpack has to come first, since the pack reads the texture it fills.
    launchKernel(*device, kUnpackEntries[1], {0, 0, kW, kH}, pitch, written, in);
    launchKernel(*device, kPackEntries[1], {0, 0, kW, kH}, pitch, read, out);
    EXPECT_EQ(output.read<std::uint8_t>(source.size()), source);
}

// 8-bit packs round(clamp(c, 0, 1) x 255); halves round to nearest even, so each lies within
// half a step of the float (truncation would miss 1 + 3/4096 by three quarters of one).
TEST(TransferKernels, PackRoundsEightBitAndHalfChannelsToNearest) {
    ME_REQUIRE_POCL(device);
    const float values[] = {0.0f,         1.0f,         -0.5f,      1.5f,       0.5f / 255.0f,
                            1.49f / 255,  127.5f / 255, 0.3333333f, 0.1234567f, 1.0f + 3.0f / 4096,
                            3.14159f,     -2.71828f,    1000.3f,    6.1e-5f,    0.999f,
                            std::nanf("")};
    const int n = int(std::size(values));
    std::vector<float> pixels;
    // 5 and the 16 values share no factor, so every run of 16 channels visits each value once, and
    // the 64 channels hold each four times.
    for (int i = 0; i < n * 4; ++i)
        pixels.push_back(values[(i * 5) % n]);
    TextureHandle texture = makeTexture(*device, 0, n, 1, pixels);
    const std::int32_t pitch = n;
    const TextureBinding read[] = {{TextureBinding::kRead, &texture, false}};

    DeviceBuffer bytes(*device, std::size_t(n) * 4);
    const BufferBinding toBytes[] = {{&bytes.view(), false}};
    launchKernel(*device, kPackEntries[2], {0, 0, n, 1}, pitch, read, toBytes);
    const std::vector<std::uint8_t> packed = bytes.read<std::uint8_t>(std::size_t(n) * 4);
    // fmax returns the number when its other operand is NaN, so NaN is expected to pack as 0. The
    // tie 127.5 / 255 is exactly 0.5 and must give 128, while 1.49 / 255 must give 1.
    for (std::size_t i = 0; i < packed.size(); ++i)
        EXPECT_EQ(int(packed[i]),
                  int(std::round(std::fmin(std::fmax(pixels[i], 0.0f), 1.0f) * 255.0f)))
            << pixels[i];

    // Eight bytes a pixel this time. Halves are not clamped, so -2.71828 and 1000.3 must survive
    // within rounding.
    DeviceBuffer halves(*device, std::size_t(n) * 8);
    const BufferBinding toHalves[] = {{&halves.view(), false}};
    launchKernel(*device, kPackEntries[1], {0, 0, n, 1}, pitch, read, toHalves);
    const std::vector<std::uint16_t> packedHalves = halves.read<std::uint16_t>(std::size_t(n) * 4);
    for (std::size_t i = 0; i < packedHalves.size(); ++i) {
        // NaN fails every ordered comparison, so the bound below could not hold for it.
        if (std::isnan(pixels[i]))
            continue;
        const float back = halfToFloat(packedHalves[i]);
        // The spacing of halves around the value. Below 2^-14 it is a constant 2^-24, a branch
        // that also keeps zero away from ilogb; above, it is 2^(exponent - 10). For 1000.3 the
        // exponent is 9 and the step 0.5, so the result may be off by at most 0.25.
        const float step = std::fabs(pixels[i]) < 6.103515625e-5f
                               ? 0x1p-24f
                               : std::ldexp(1.0f, std::ilogb(pixels[i]) - 10);
        EXPECT_LE(std::fabs(back - pixels[i]), step / 2) << pixels[i];
    }
}

TEST(TransferKernels, ClearMakesTheRegionTransparentAndLeavesTheRest) {
    ME_REQUIRE_POCL(device);
    std::vector<float> pixels(std::size_t(kTexW) * kTexH * 4);
    // The values run from 0.5 to 22.5 and are never zero, so a pixel the clear skipped cannot pass
    // for a cleared one.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = float(i % 23) + 0.5f;
    TextureHandle texture = makeTexture(*device, 0, kTexW, kTexH, pixels);
    const TextureBinding written[] = {{TextureBinding::kWritten, &texture, false}};
    // No buffer takes part, so there is no pitch and the block ends with the header.
    launchKernel(*device, kClearEntry, {0, 0, kW, kH}, test::HeaderOnly{}, written);
    test::expectPixels(readTexture(*device, texture), kTexW, kTexH, [&](int x, int y, int c) {
        // Transparent means zero in all four channels, not in alpha alone; outside the region the
        // original value must come back exactly.
        return x < kW && y < kH ? 0.0f : pixels[(std::size_t(y) * kTexW + x) * 4 + c];
    });
}

} // namespace
} // namespace me
