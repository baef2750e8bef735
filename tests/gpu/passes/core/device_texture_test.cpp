#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/passes/core/opencl_device_texture.h"
#include "gpu/passes/core/texture_handle.h"
#include "pocl_device.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <gtest/gtest.h>
#include <vector>

namespace me {
namespace {

TEST(TextureLayout, PadsRowsToTheDeviceAlignment) {
    // With 100 pixels per row, type 0 takes 16 bytes per pixel: 1600 is rounded up to 2048, which
    // is 128 pixels, and 50 rows make 102400 bytes. Types 1 and 2 take 8 and 4 bytes and arrive at
    // the same 128 pixels.
    struct Case {
        std::int32_t pixelType;
        std::uint64_t rowBytes, pitch, pitchPixels, totalBytes;
    };
    // Without a device record rows align to 512 bytes.
    const Case cases[] = {
        {0, 1600, 2048, 128, 102400}, {1, 800, 1024, 128, 51200}, {2, 400, 512, 128, 25600}};
    for (const Case& c : cases) {
        TextureDesc desc;
        // The region's position must not enter the sizes. The last three arguments differ from one
        // another, so the check of addressModeY shows which one it takes.
        desc.setLayout(nullptr, c.pixelType, "t", {3, 4, 100, 50}, 1, 2, 3);
        EXPECT_EQ(desc.rowBytes, c.rowBytes) << c.pixelType;
        EXPECT_EQ(desc.pitch, c.pitch) << c.pixelType;
        EXPECT_EQ(desc.pitchPixels, c.pitchPixels) << c.pixelType;
        EXPECT_EQ(desc.totalBytes, c.totalBytes) << c.pixelType;
        EXPECT_EQ(desc.region.x, 3);
        EXPECT_EQ(desc.addressModeY, 3);
    }
}

struct CountingTexture final : DeviceTexture {
    // Counts in a variable of the test, because the texture itself is gone when the count is read.
    // That variable has to outlive every handle.
    explicit CountingTexture(int& releases) : releases(releases) {}
    bool create(GpuDevice&) override { return true; }
    void release() override { ++releases; }
    void read(GpuDevice&, std::uint64_t, const MemoryRef&) override {}
    void update(GpuDevice&) override {}
    std::int32_t memoryKind() const override { return 2; }
    int& releases;
};

TEST(TextureHandle, ReleasesTheTextureOnceWithItsLastHolder) {
    int releases = 0;
    {
        TextureHandle first("a", std::make_shared<CountingTexture>(releases));
        {
            const TextureHandle copy(first);
            EXPECT_EQ(copy.texture(), first.texture());
        }
        EXPECT_EQ(releases, 0);
        TextureHandle& self = first;
        // Here first is the only holder. An assignment that let go of its own texture before
        // taking the other's would destroy it.
        first = self;
        EXPECT_TRUE(first.texture());
        TextureHandle second;
        second = first;
        EXPECT_EQ(second.name(), "a");
        // After this, second alone keeps the texture alive. The release comes when the block ends,
        // and first, now empty, must not add another.
        first.releaseTexture();
        EXPECT_EQ(releases, 0);
    }
    EXPECT_EQ(releases, 1);
}

TEST(TextureHandle, MakesNothingWithoutABackEndOrWithAnErrorPending) {
    GpuDevice placeholder(kFrameworkNone);
    TextureHandle handle;
    EXPECT_FALSE(handle.create(placeholder, 0, "t", {0, 0, 8, 8}, 0, 0, 0));
    EXPECT_FALSE(handle.texture());

    // The second half needs a working device, so that the pending error is the one reason left for
    // create to fail.
    ME_REQUIRE_POCL(device);
    const ErrorScope errors(PendingError::kDrop);
    TraceScope scope("test");
    currentErrorContext().report(ErrorCode{1}, kNoDetail, module::kOpenCl, SourceLine{1}, scope);
    EXPECT_FALSE(handle.create(*device, 0, "t", {0, 0, 8, 8}, 0, 0, 0));
}

TEST(RowsThatFit, CopiesOnlyWholeRowsInsideTheDestination) {
    struct Case {
        std::uint64_t size, pitch, rowBytes, rows, expected;
    };
    // The last row needs its own bytes but not the padding after them: 1792 * 49 + 1600 bytes hold
    // 50 rows, one byte less holds 49. A pitch smaller than the row gives 0, an equal pitch is
    // accepted, and empty rows all fit, even into size 0.
    const Case cases[] = {
        {1792 * 49 + 1600, 1792, 1600, 50, 50},
        {1792 * 49 + 1599, 1792, 1600, 50, 49},
        {1599, 1792, 1600, 50, 0},
        {1 << 20, 1500, 1600, 50, 0},
        {1 << 20, 1600, 1600, 50, 50},
        {0, 0, 0, 5, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowsThatFit(c.size, c.pitch, c.rowBytes, c.rows), c.expected) << c.size;
}

// A 100 x 50 texture whose pixel bytes count up from the first byte.
struct PoclTexture : ::testing::Test {
    void SetUp() override {
        device = test::poclDevice();
        ASSERT_TRUE(device && device->usable()) << "no usable OpenCL device";
    }
    void make(std::int32_t pixelType) {
        ASSERT_TRUE(handle.create(*device, pixelType, "pattern", {0, 0, 100, 50}, 1, 1, 0));
        // Points into what the handle holds and owns nothing; calling make again replaces it.
        texture = asOpenClTexture(handle);
        ASSERT_TRUE(texture);
        pixels.resize(texture->rowBytes * 50);
        // i * 7 alone repeats every 256 bytes, which would make row 4 of a 1600-byte image equal
        // to row 0. The added i / 1600 shifts each such row by one more, so all 50 differ and a
        // misplaced row is noticed.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 7 + i / 1600);
        ASSERT_EQ(test::writeImage(device->queue(), texture->objects().image(), 100, 50,
                                   texture->rowBytes, pixels.data()),
                  CL_SUCCESS);
    }
    void expectRows(const std::vector<unsigned char>& out, std::uint64_t start, std::uint64_t pitch,
                    std::uint64_t rows, unsigned char fill) const {
        const std::uint64_t rowBytes = texture->rowBytes;
        for (std::uint64_t i = 0; i < out.size(); ++i) {
            // Wraps around for bytes before start, which is harmless because inRow tests i >=
            // start first and the value is used for bytes in a row alone.
            const std::uint64_t at = i - start;
            const bool inRow = i >= start && at / pitch < rows && at % pitch < rowBytes;
            // The pixels are packed without padding. With pitch 1792 and rows of 1600, byte 1797
            // after start is row 1, column 5, and so pixels[1605].
            const unsigned char want = inRow ? pixels[at / pitch * rowBytes + at % pitch] : fill;
            ASSERT_EQ(out[i], want) << "byte " << i;
        }
    }
    // Declared before the handle and therefore destroyed after it, so the fixture's device
    // reference outlasts the texture.
    std::shared_ptr<OpenClDevice> device;
    TextureHandle handle;
    OpenClDeviceTexture* texture = nullptr;
    std::vector<unsigned char> pixels;
};

TEST_F(PoclTexture, RefusedImageOverABlockFallsBackToOwnStorage) {
    for (std::int32_t pixelType : {0, 1}) {
        // Set again for each type, because the refused attempt switches it off in the device
        // record, as checked below.
        device->record()->setImageFromBuffer(true);
        TextureHandle own;
        ASSERT_TRUE(own.create(*device, pixelType, "own", {0, 0, 16, 4}, 0, 0, 0));
        const OpenClDeviceTexture* made = asOpenClTexture(own);
        ASSERT_TRUE(made);
        EXPECT_FALSE(device->imageFromBuffer()) << pixelType;
        // The same kind of memory but no block behind it: the image has storage of its own. The
        // query below confirms that it is a real 2D image.
        EXPECT_EQ(made->memoryKind(), 2);
        EXPECT_FALSE(made->block().blockHandle());
        cl_mem_object_type type = 0;
        ASSERT_EQ(test::memObjectInfo(made->objects().image(), CL_MEM_TYPE, sizeof type, &type),
                  CL_SUCCESS);
        EXPECT_EQ(type, cl_mem_object_type(CL_MEM_OBJECT_IMAGE2D));
        EXPECT_TRUE(made->objects().sampler());
    }
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST_F(PoclTexture, PackedPixelsAreRefused) {
    TextureHandle packed;
    // The layout can be computed for type 2, but no texture is made for it; the refusal shows in
    // the return value and not as an error.
    EXPECT_FALSE(packed.create(*device, 2, "packed", {0, 0, 16, 4}, 0, 0, 0));
    EXPECT_FALSE(packed.texture());
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST_F(PoclTexture, ReadIntoHostMemoryMovesWholeRowsAndKeepsPadding) {
    for (std::int32_t pixelType : {0, 1}) {
        make(pixelType);
        // Padding of 192 bytes per row, so the destination's pitch differs from the packed row
        // length and the fill value must survive between the rows.
        const std::uint64_t pitch = texture->rowBytes + 192;
        std::vector<unsigned char> out(pitch * 50, 0xAB);
        handle.read(*device, 100, 50, pitch, MemoryRef::host(out.data(), out.size()));
        EXPECT_TRUE(currentErrorContext().isClear());
        expectRows(out, 0, pitch, 50, 0xAB);
    }
}

TEST_F(PoclTexture, TooSmallHostDestinationGetsTheRowsThatFit) {
    make(0);
    const std::uint64_t pitch = 1792;
    std::vector<unsigned char> out(pitch * 50, 0xCD);
    // Rows 0 to 8 fit and the tenth is one byte short, so 9 are copied. The vector is larger than
    // the size stated, which lets expectRows see a write past the limit.
    handle.read(*device, 100, 50, pitch, MemoryRef::host(out.data(), pitch * 9 + 1599));
    expectRows(out, 0, pitch, 9, 0xCD);
    // A pitch of 1000 is less than the 1600 bytes of a row, so nothing is copied and the result of
    // the first read stays.
    handle.read(*device, 100, 50, 1000, MemoryRef::host(out.data(), out.size()));
    expectRows(out, 0, pitch, 9, 0xCD);
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST_F(PoclTexture, DeviceDestinationIsWrittenFromItsOffset) {
    make(0);
    constexpr std::uint64_t kOffset = 256;
    const std::uint64_t pitch = 1792;
    const std::uint64_t size = kOffset + pitch * 50;
    std::vector<unsigned char> out(size, 0xEF);
    const auto block = device->allocate(size, 0, kDeviceMemory);
    ASSERT_TRUE(block);
    MemoryRef whole(block->handle, kDeviceMemory, size, *device);
    // Fills the device block first, so that the bytes before the offset and between the rows have
    // a known value after the read.
    device->copy(whole, MemoryRef::host(out.data(), size), size, false);
    MemoryRef view = whole;
    // Moves the copy of the reference alone; whole still starts at the block's beginning and is
    // used to fetch everything back, the first 256 bytes included.
    view.advance(kOffset);
    handle.read(*device, 100, 50, pitch, view);
    device->copy(MemoryRef::host(out.data(), size), whole, size, false);
    EXPECT_TRUE(currentErrorContext().isClear());
    expectRows(out, kOffset, pitch, 50, 0xEF);
    block->release(*block);
}

TEST_F(PoclTexture, UpdateReplacesTheSamplerAndKeepsTheImage) {
    make(1);
    const cl_mem image = texture->objects().image();
    handle.update(*device, 0, 3, 3);
    EXPECT_EQ(texture->objects().image(), image);
    EXPECT_TRUE(texture->objects().sampler());
    // make set this mode to 1, so 3 shows that the description follows the update along with the
    // sampler.
    EXPECT_EQ(texture->addressModeX, 3);
    EXPECT_TRUE(currentErrorContext().isClear());
}

} // namespace
} // namespace me
