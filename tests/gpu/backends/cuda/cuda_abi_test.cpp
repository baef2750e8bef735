/*
 * Compares the project's own CUDA offsets, sizes and constants with those of the installed CUDA
 * headers. The installed values arrive through two functions, one returning a struct of layout
 * numbers and one a table of named constants. The first test compares field by field, the second
 * by name, so a mismatch names the constant at fault.
 */
#include "gpu/backends/cuda/cuda_abi.h"
#include "installed_cuda_layout.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace me::cuda {
namespace {

TEST(CudaAbi, LayoutsMatchTheInstalledHeaders) {
    const test::InstalledCudaLayout installed = test::installedCudaLayout();
    // The buffer may be larger than the installed struct but not smaller, because the runtime
    // fills the whole struct and would write past its end.
    EXPECT_LE(installed.propBytes, device_prop::kBufferBytes);
    EXPECT_EQ(installed.propName, device_prop::kName);
    EXPECT_EQ(installed.propTotalGlobalMem, device_prop::kTotalGlobalMem);
    EXPECT_EQ(installed.propMajor, device_prop::kMajor);
    EXPECT_EQ(installed.propMinor, device_prop::kMinor);
    EXPECT_EQ(installed.propTexturePitchAlignment, device_prop::kTexturePitchAlignment);

    namespace r = resource_desc;
    EXPECT_EQ(installed.resourceBytes, r::kBytes);
    EXPECT_EQ(installed.resourceType, r::kResType);
    EXPECT_EQ(installed.resourceDevPtr, r::kDevPtr);
    EXPECT_EQ(installed.resourceChannelX, r::kChannelX);
    EXPECT_EQ(installed.resourceChannelY, r::kChannelY);
    EXPECT_EQ(installed.resourceChannelZ, r::kChannelZ);
    EXPECT_EQ(installed.resourceChannelW, r::kChannelW);
    EXPECT_EQ(installed.resourceChannelKind, r::kChannelKind);
    EXPECT_EQ(installed.resourceWidth, r::kWidth);
    EXPECT_EQ(installed.resourceHeight, r::kHeight);
    EXPECT_EQ(installed.resourcePitch, r::kPitchInBytes);

    namespace t = texture_desc;
    EXPECT_EQ(installed.textureBytes, t::kBytes);
    EXPECT_EQ(installed.textureAddressMode0, t::kAddressMode0);
    EXPECT_EQ(installed.textureAddressMode1, t::kAddressMode1);
    EXPECT_EQ(installed.textureAddressMode2, t::kAddressMode2);
    EXPECT_EQ(installed.textureFilterMode, t::kFilterMode);
    EXPECT_EQ(installed.textureReadMode, t::kReadMode);
    EXPECT_EQ(installed.textureNormalizedCoords, t::kNormalizedCoords);

    EXPECT_EQ(installed.textureObjectBytes, sizeof(cudaTextureObject_t));
    EXPECT_EQ(installed.resultBytes, sizeof(CUresult));
    EXPECT_EQ(installed.errorBytes, sizeof(cudaError_t));
}

TEST(CudaAbi, ConstantsMatchTheInstalledHeaders) {
// Turns each entry of the included list into a pair of its name as text and its value. The cast
// brings enumerators of different types into one map.
#define ME_CONSTANT(name) {#name, static_cast<std::int64_t>(name)},
    const std::map<std::string, std::int64_t> ours = {
#include "cuda_abi_constants.inc"
    };
#undef ME_CONSTANT
    std::size_t count = 0;
    const test::InstalledCudaConstant* installed = test::installedCudaConstants(count);
    // With equal counts and every installed name found, neither side has an extra name. A name
    // repeated in the list would collapse into one map entry and show up here.
    ASSERT_EQ(count, ours.size());
    for (std::size_t i = 0; i < count; ++i) {
        const auto it = ours.find(installed[i].name);
        // This has to stop the test, since the next line reads through the iterator.
        ASSERT_NE(it, ours.end()) << installed[i].name;
        EXPECT_EQ(it->second, installed[i].value) << installed[i].name;
    }
}

} // namespace
} // namespace me::cuda
