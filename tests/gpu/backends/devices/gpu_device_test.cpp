/*
 * Covers the small rules that device code shares: how keys sort, print and are stored, how row
 * sizes and copy lengths are computed, what a placeholder answers, and how memory views keep track
 * of their block. The expected numbers are exact, because both stored keys and buffer sizes depend
 * on them.
 */
#include "fake_backend.h"
#include "gpu/backends/devices/blob.h"
#include "gpu/backends/devices/gpu_device.h"
#include "gpu/backends/devices/gpu_frameworks.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(DeviceKey, OrdersByIndexThenFrameworkThenOwnAndPrints) {
    EXPECT_LT((DeviceKey{0, 1, 1}), (DeviceKey{1, 2, 0}));
    EXPECT_LT((DeviceKey{1, 1, 1}), (DeviceKey{1, 2, 0}));
    EXPECT_LT((DeviceKey{1, 2, 0}), (DeviceKey{1, 2, 1}));
    EXPECT_FALSE((DeviceKey{1, 2, 1}) < (DeviceKey{1, 2, 1}));
    EXPECT_EQ((DeviceKey{0, 1, 1}).toText(), "Oo0");
    EXPECT_EQ((DeviceKey{1, 2, 0}).toText(), "Hc1");
    // An unknown framework prints as a question mark, and a negative index keeps its sign.
    EXPECT_EQ((DeviceKey{-3, 7, 0}).toText(), "H?-3");
}

TEST(DeviceKey, StoresAsThreeRecords) {
    BlobWriter writer;
    writeDeviceKey(writer, {-2, 1, 1});
    writer.writeRaw(std::int32_t(5));
    // Two 4-byte fields and a 1-byte one, with an 8-byte length each: 12 + 12 + 9 = 33. The extra
    // 12-byte record shows that reading a key stops at its end.
    EXPECT_EQ(writer.size(), 33u + 12u);
    BlobReader reader;
    reader.load(writer.bytes());
    DeviceKey key;
    EXPECT_TRUE(readDeviceKey(reader, key));
    EXPECT_EQ(key, (DeviceKey{-2, 1, 1}));
    EXPECT_EQ(reader.remaining(), 12u);
}

TEST(GpuDevice, RowBytesRoundUpToTheDeviceAlignment) {
    const auto record = test::fakeRecord(0, 1);
    // The pixel type selects the alignment. At 16 bytes per pixel, 100 pixels need 1600 bytes, and
    // 7 * 256 = 1792. A zero alignment or a missing device falls back to 512, so the same row
    // takes 2048. Unknown pixel types and widths of zero or less give 0.
    record->rowAlignment = {256, 128, 0};
    test::FakeDevice device({});
    ASSERT_TRUE(device.open(record).ok());
    struct Case {
        const GpuDevice* device;
        std::int32_t width;
        std::int32_t pixelType;
        std::uint64_t rowBytes;
    };
    const Case cases[] = {
        {&device, 100, 0, 1792}, {&device, 100, 1, 896}, {&device, 100, 2, 512}, // 2: unknown
        {nullptr, 100, 0, 2048}, {&device, 100, 3, 0},   {&device, 0, 0, 0},
        {&device, -5, 0, 0},     {nullptr, 1, 2, 512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gpuRowBytes(c.device, {0, 0, c.width, 1}, c.pixelType), c.rowBytes)
            << c.width << " " << c.pixelType;
}

TEST(GpuDevice, CopyLengthIsTheSmallestSizeOfTwoBlocks) {
    unsigned char a[100], b[60];
    std::uint64_t n = 0;
    // The request of 1000 is cut to the smaller block, 60. An empty block or a request of 0 is
    // refused.
    EXPECT_TRUE(clampCopyLength(MemoryRef::host(a, 100), MemoryRef::host(b, 60), 1000, n));
    EXPECT_EQ(n, 60u);
    EXPECT_FALSE(clampCopyLength(MemoryRef(), MemoryRef::host(b, 60), 10, n));
    EXPECT_FALSE(clampCopyLength(MemoryRef::host(a, 100), MemoryRef::host(b, 60), 0, n));
}

TEST(GpuDevice, PlaceholdersDoNothing) {
    auto device = makePlaceholderDevice({device_status::kNoSharedDevice, 3});
    EXPECT_EQ(device->framework, kFrameworkNone);
    EXPECT_FALSE(device->usable());
    EXPECT_EQ(device->allocate(16, 0, 2), nullptr);
    int handle = 0;
    EXPECT_EQ(device->resolveAddress(&handle, 2, 4), &handle);
    EXPECT_EQ(device->info(), nullptr);
    EXPECT_EQ(device->totalMemory(), 0u);
    EXPECT_TRUE(device->synchronize(true));
}

TEST(GpuFrameworks, OnlyFilledRowsAreAvailable) {
    // Relies on the CUDA row being empty when the test starts, so a row left installed by another
    // test would fail here.
    EXPECT_FALSE(isCudaAvailable());
    EXPECT_FALSE(isThirdBackendAvailable());
    const test::FakeCudaRow row;
    EXPECT_TRUE(isCudaAvailable());
    EXPECT_FALSE(isThirdBackendAvailable());
}

TEST(MemoryRef, ViewsMoveTheirRangeAndCopyDirectionsAreKnown) {
    unsigned char block[64];
    MemoryRef view = MemoryRef::host(block, 64);
    const MemoryRef sub = view.subView(16);
    EXPECT_EQ(sub.data(), block + 16);
    EXPECT_EQ(sub.size(), 48u);
    // Offset and size move together, 16 + 48 = 64, while the block handle stays at the start of
    // the block.
    EXPECT_EQ(sub.offset(), 16u);
    EXPECT_EQ(sub.blockHandle(), block);
    EXPECT_EQ(MemoryRef::array32(5, block).size(), 20u);
    EXPECT_EQ(MemoryRef::array32(5, block).blockHandle(), nullptr);
    EXPECT_EQ(copyDirection(2, 0), 2);
    EXPECT_EQ(copyDirection(0, 2), 6);
    // Equal kinds, a kind of 3 and a negative kind all give 8, in contrast to the two pairs above.
    EXPECT_EQ(copyDirection(2, 2), 8);
    EXPECT_EQ(copyDirection(3, 0), 8);
    EXPECT_EQ(copyDirection(0, -1), 8);
}

} // namespace
} // namespace me
