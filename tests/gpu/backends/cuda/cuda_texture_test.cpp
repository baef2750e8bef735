// CUDA textures against the stand-in: texture objects over pitched blocks, reads and updates.

#include "cuda_standin_fixture.h"
#include "gpu/backends/cuda/cuda_context_guard.h"
#include "gpu/backends/cuda/cuda_device.h"
#include "gpu/backends/cuda/cuda_discovery.h"
#include "gpu/backends/devices/device_registry.h"
#include "gpu/passes/core/cuda_device_texture.h"
#include "gpu/passes/core/texture_handle.h"
#include "runtime/errors/error_context.h"
#include "trace_inspect.h"

#include <gtest/gtest.h>

namespace me::cuda::test {
namespace {

using me::test::FreshTrace;
using me::test::textOf;

class CudaTextureTest : public CudaStandinTest {
protected:
    void SetUp() override {
        CudaStandinTest::SetUp();
        addCudaDevices(registry_, CudaDriverInfo::of(13000, 13000));
        device_ = std::make_shared<CudaDevice>(PackedStatus{device_status::kNotOpened, 0});
        device_->status = device_->open(registry_.order().at(0));
        ASSERT_TRUE(device_->status.ok());
        guard_.pushDevice(*device_);
    }
    void TearDown() override {
        // The error context is not a member of the fixture, so it is cleared by hand to keep one
        // test's error out of the next.
        currentErrorContext().clear();
        handle_.releaseTexture();
        device_->close();
        CudaStandinTest::TearDown();
    }

    // A texture laid out as a handle lays it out, made as a handle makes it.
    CudaDeviceTexture* make(std::int32_t pixelType, const OutputRegion& region,
                            std::int32_t filter = 0, std::int32_t addressX = 0,
                            std::int32_t addressY = 0) {
        auto texture = std::make_shared<CudaDeviceTexture>();
        texture->setLayout(device_.get(), pixelType, "t", region, filter, addressX, addressY);
        // A failed create may already have taken its memory block, so release() is called before
        // the texture is dropped.
        if (!texture->create(*device_)) {
            texture->release();
            return nullptr;
        }
        // The local shared pointer ends with this call, so handle_ is what keeps the returned raw
        // pointer valid. A further make() replaces it, and earlier pointers should not be used
        // after that.
        handle_ = TextureHandle("t", texture);
        return texture.get();
    }
    static CudaStandinTexture described(const CudaDeviceTexture& texture) {
        CudaStandinTexture out{};
        EXPECT_EQ(cudaStandinTextureOf(texture.objects().object(), &out), 0);
        return out;
    }

    // Members are destroyed in reverse order, so the handle and the guard go before the device and
    // the registry they were set up from.
    DeviceRegistry registry_;
    std::shared_ptr<CudaDevice> device_;
    CudaContextGuard guard_;
    TextureHandle handle_;
};

TEST(CudaSamplingModes, TranslateAsTheOpenClSamplerDoes) {
    // Settings outside 0 to 3 fall back to clamp, tried here just above the range with 4 and just
    // below it with -1.
    const std::int32_t address[][2] = {{0, cudaAddressModeClamp},  {1, cudaAddressModeWrap},
                                       {2, cudaAddressModeMirror}, {3, cudaAddressModeBorder},
                                       {4, cudaAddressModeClamp},  {-1, cudaAddressModeClamp}};
    for (const auto& [setting, mode] : address)
        EXPECT_EQ(cudaAddressMode(setting), mode) << setting;
    EXPECT_EQ(cudaFilterMode(0), cudaFilterModePoint);
    EXPECT_EQ(cudaFilterMode(1), cudaFilterModeLinear);
    // An unknown filter setting falls back to point sampling.
    EXPECT_EQ(cudaFilterMode(7), cudaFilterModePoint);
}

TEST_F(CudaTextureTest, TextureObjectDescribesThePitchedBlock) {
    struct Case {
        std::int32_t pixelType;
        int channelBits;
    };
    // Pixel type 0 is expected to give 32-bit channels and type 1 16-bit ones.
    for (const Case c : {Case{0, 32}, Case{1, 16}}) {
        // The last three arguments are filter 1, x address 2 and y address 3, which must come out
        // as linear, mirror and border. Different settings for x and y would expose a swap.
        const CudaDeviceTexture* texture = make(c.pixelType, {0, 0, 100, 50}, 1, 2, 3);
        ASSERT_TRUE(texture) << c.pixelType;
        const CudaStandinTexture desc = described(*texture);
        EXPECT_EQ(desc.devicePointer, bits(texture->block().address()));
        EXPECT_EQ(desc.channelBits, c.channelBits);
        EXPECT_EQ(desc.width, 100u);
        EXPECT_EQ(desc.height, 50u);
        EXPECT_EQ(desc.pitchBytes, texture->pitch);
        // The alignment is that of the fixture's device. A row of 100 texels takes 1600 bytes at
        // 32 bits a channel, so the smallest pitch that fits is 2048.
        EXPECT_EQ(desc.pitchBytes % kPitchAlignment, 0u);
        EXPECT_EQ(desc.addressMode[0], cudaAddressModeMirror);
        EXPECT_EQ(desc.addressMode[1], cudaAddressModeBorder);
        EXPECT_EQ(desc.addressMode[2], 0);
        EXPECT_EQ(desc.filterMode, cudaFilterModeLinear);
        EXPECT_EQ(desc.readMode, cudaReadModeElementType);
        EXPECT_EQ(desc.normalizedCoords, 1);
        EXPECT_EQ(texture->memoryKind(), me::kDeviceMemory);
    }
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST_F(CudaTextureTest, PackedPixelsAreRefusedWithNothingMade) {
    // Pixel type 2 is turned down before memory is allocated or a texture object requested, and
    // the refusal is not recorded as an error.
    EXPECT_EQ(make(2, {0, 0, 16, 4}), nullptr);
    EXPECT_EQ(live().deviceAllocations, 0u);
    EXPECT_EQ(live().textures, 0u);
    EXPECT_TRUE(callsOf("cudaCreateTextureObject").empty());
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST_F(CudaTextureTest, WithoutDeviceMemoryTheTextureUsesThePinnedBlocksDevicePointer) {
    // Without the alias, the host and device addresses would be equal and the checks below could
    // not tell which of them the texture object was given.
    cudaStandinSetPinnedAlias(1);
    // The failed device allocation makes the texture fall back to a pinned block. As the fallback
    // succeeds, no error may remain at the end.
    cudaStandinFail("cudaMalloc", cudaErrorMemoryAllocation, 1, nullptr, 0);
    // Must exist before make(), whose steps it is there to record.
    const FreshTrace trace;
    const CudaDeviceTexture* texture = make(0, {0, 0, 64, 8});
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->memoryKind(), me::kHostVisibleMemory);
    const CudaStandinTexture desc = described(*texture);
    EXPECT_NE(desc.devicePointer, bits(texture->block().address()));
    EXPECT_EQ(desc.devicePointer, bits(deviceAddressOf(texture->block())));
    // If several steps match, the last one's text is kept.
    std::string scope;
    for (const auto& step : trace.steps())
        if (step.tag == "TCCK" && step.kind == TraceEntryKind::kEnter)
            scope = textOf(*step.event);
    EXPECT_NE(scope.find("BT"), std::string::npos) << scope;
    EXPECT_NE(scope.find('h'), std::string::npos) << scope;
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST_F(CudaTextureTest, EachUpdateRemakesTheObjectOverTheSameMemory) {
    CudaDeviceTexture* texture = make(1, {0, 0, 32, 32});
    ASSERT_TRUE(texture);
    // Taken before the updates, to show later that they keep the block and replace only the
    // texture object.
    void* const memory = texture->block().address();
    handle_.update(*device_, 1, 1, 1);
    handle_.update(*device_, 0, 2, 0);
    EXPECT_EQ(callsOf("cudaDestroyTextureObject").size(), 2u);
    // One creation by make() and one for each of the two updates. With two destroyed, a single
    // object is left alive.
    EXPECT_EQ(callsOf("cudaCreateTextureObject").size(), 3u);
    EXPECT_EQ(texture->block().address(), memory);
    EXPECT_EQ(live().textures, 1u);
    const CudaStandinTexture desc = described(*texture);
    // The last update passed filter 0, x address 2 and y address 0, so these are the settings that
    // must hold.
    EXPECT_EQ(desc.addressMode[0], cudaAddressModeMirror);
    EXPECT_EQ(desc.addressMode[1], cudaAddressModeClamp);
    EXPECT_EQ(desc.filterMode, cudaFilterModePoint);
}

TEST_F(CudaTextureTest, ReadCopiesTheRowsThatFitTheDestination) {
    CudaDeviceTexture* texture = make(0, {0, 0, 100, 50});
    ASSERT_TRUE(texture);
    std::vector<unsigned char> pixels(texture->totalBytes);
    // The pitch is a multiple of 512, so i * 7 alone would give the same bytes in every row.
    // Adding i / 1600 makes rows differ, so a row copied from the wrong place is noticed.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7 + i / 1600);
    ASSERT_EQ(
        cudaStandinWriteMemory(bits(texture->block().address()), pixels.data(), pixels.size()), 0);
    // 1792 is no multiple of 512, so it cannot equal the texture's pitch, and a copy that mixed up
    // the two pitches would fail.
    constexpr std::uint64_t kPitch = 1792;
    std::vector<unsigned char> out(kPitch * 50, 0xAB);
    // Checks the whole buffer, not just the pixels: the 192 bytes after each 1600-byte row, and
    // all rows beyond the given count, must still hold 0xAB.
    const auto expectRows = [&](std::uint64_t rows) {
        for (std::uint64_t i = 0; i < out.size(); ++i) {
            const bool inRow = i / kPitch < rows && i % kPitch < 1600;
            const unsigned char want =
                inRow ? pixels[i / kPitch * texture->pitch + i % kPitch] : 0xAB;
            ASSERT_EQ(out[i], want) << "byte " << i;
        }
    };
    handle_.read(*device_, 100, 50, kPitch, MemoryRef::host(out.data(), out.size()));
    const auto copies = callsOf("cudaMemcpy2D");
    ASSERT_EQ(copies.size(), 1u);
    // The indices follow the parameters of cudaMemcpy2D: destination, its pitch, source, its
    // pitch, width in bytes, rows.
    EXPECT_EQ(copies[0].arguments[1], kPitch);
    EXPECT_EQ(copies[0].arguments[3], texture->pitch);
    EXPECT_EQ(copies[0].arguments[4], 1600u);
    EXPECT_EQ(copies[0].arguments[5], 50u);
    expectRows(50);

    // A destination short of its last row gets the rows before it; a pitch below a row gets none.
    std::fill(out.begin(), out.end(), 0xAB);
    // The tenth row would need 9 * 1792 + 1600 = 17728 bytes, and the destination has one fewer,
    // so only nine rows are copied.
    handle_.read(*device_, 100, 50, kPitch, MemoryRef::host(out.data(), kPitch * 9 + 1599));
    expectRows(9);
    // A pitch of 1000 cannot hold a 1600-byte row, so no copy is issued. The buffer still shows
    // the nine rows of the read before, and the log stays at two copies.
    handle_.read(*device_, 100, 50, 1000, MemoryRef::host(out.data(), out.size()));
    expectRows(9);
    EXPECT_EQ(callsOf("cudaMemcpy2D").size(), 2u);
    EXPECT_TRUE(currentErrorContext().isClear());
}

TEST_F(CudaTextureTest, ReleaseOfAFailedCreationDestroysNothingAndFreesTheBlock) {
    cudaStandinFail("cudaCreateTextureObject", cudaErrorInvalidValue, 1, nullptr, 0);
    // Made by hand because make() would release the texture as soon as create() failed, and this
    // test needs it in that state.
    auto texture = std::make_shared<CudaDeviceTexture>();
    texture->setLayout(device_.get(), 0, "t", {0, 0, 8, 8}, 0, 0, 0);
    EXPECT_FALSE(texture->create(*device_));
    const ErrorRecord& error = currentErrorContext().top();
    EXPECT_EQ(error.code, std::uint32_t(cudaErrorInvalidValue));
    EXPECT_EQ(error.module, module::kCudaRuntime);
    EXPECT_EQ(error.line, 59u);
    currentErrorContext().clear();
    EXPECT_EQ(texture->objects().object(), 0u);
    texture->update(*device_); // nothing to remake
    texture->release();
    EXPECT_TRUE(callsOf("cudaDestroyTextureObject").empty());
    // Still only the failed call: update() did not try again to create the object.
    EXPECT_EQ(callsOf("cudaCreateTextureObject").size(), 1u);
    // The block was allocated before the texture object was requested, so it is up to release() to
    // free it.
    EXPECT_EQ(live().deviceAllocations, 0u);
}

TEST_F(CudaTextureTest, ATextureOfAnotherBackEndIsNotACudaTexture) {
    EXPECT_EQ(asCudaTexture(TextureHandle()), nullptr);
    // A device of another framework: the cast to a CUDA device gives null, and a texture laid out
    // for it refuses to be created.
    GpuDevice placeholder(kFrameworkNone);
    EXPECT_EQ(asCudaDevice(&placeholder), nullptr);
    CudaDeviceTexture texture;
    texture.setLayout(&placeholder, 0, "t", {0, 0, 8, 8}, 0, 0, 0);
    EXPECT_FALSE(texture.create(placeholder));
    // The refusal comes before any device memory is requested.
    EXPECT_TRUE(callsOf("cudaMalloc").empty());
}

} // namespace
} // namespace me::cuda::test
