#include "cuda_standin_fixture.h"
#include "env_override.h"
#include "platform/dynamic_library.h"

#include <array>
#include <cstring>
#include <numeric>
#include <thread>

namespace me::cuda::test {
namespace {

using CudaStandinRuntime = CudaStandinTest;

// The addresses can only match if open() reaches the same loaded copy that the loader bound, which
// is what lets the control interface steer the calls the plug-in makes.
TEST_F(CudaStandinRuntime, LoaderBindsTheStandinEntriesUnderTheDriversNames) {
    platform::DynamicLibrary standin;
    ASSERT_TRUE(standin.open(ME_CUDA_STANDIN_LIBRARY)) << standin.error();
    // Some exported names carry a _v2 suffix that the table's fields leave out. A field bound to
    // the unsuffixed symbol would fail here.
    const struct {
        const void* bound;
        const char* exported;
    } cases[] = {
        {reinterpret_cast<const void*>(rt().cudaMalloc), "cudaMalloc"},
        {reinterpret_cast<const void*>(rt().cudaCreateTextureObject), "cudaCreateTextureObject"},
        {reinterpret_cast<const void*>(drv().cuCtxCreate), "cuCtxCreate_v2"},
        {reinterpret_cast<const void*>(drv().cuStreamCreate), "cuStreamCreate"},
        {reinterpret_cast<const void*>(drv().cuStreamDestroy), "cuStreamDestroy_v2"},
        {reinterpret_cast<const void*>(drv().cuLinkAddData), "cuLinkAddData_v2"},
        {reinterpret_cast<const void*>(drv().cuLaunchKernel), "cuLaunchKernel"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bound, standin.symbol(c.exported)) << c.exported;
}

TEST_F(CudaStandinRuntime, VersionsDevicesAndProperties) {
    cudaStandinSetVersions(11079, 12000);
    // The second device differs from the fixture's in every property read below, so an answer
    // taken from device 0 would show: 8 GiB against 64 MiB, alignment 256 against 512, version 8.6
    // against 7.5.
    cudaStandinAddDevice("Second", std::uint64_t(8) << 30, 256, 8, 6);
    int driver = 0, runtime = 0, count = 0;
    EXPECT_EQ(rt().cudaDriverGetVersion(&driver), cudaSuccess);
    EXPECT_EQ(rt().cudaRuntimeGetVersion(&runtime), cudaSuccess);
    EXPECT_EQ(rt().cudaGetDeviceCount(&count), cudaSuccess);
    EXPECT_EQ(driver, 11079);
    EXPECT_EQ(runtime, 12000);
    EXPECT_EQ(count, 2);

    // The properties are a raw byte block read at the plug-in's own offsets, so no CUDA header is
    // needed here.
    std::vector<unsigned char> props(device_prop::kBufferBytes, 0);
    ASSERT_EQ(rt().cudaGetDeviceProperties(props.data(), 1), cudaSuccess);
    EXPECT_STREQ(reinterpret_cast<const char*>(props.data() + device_prop::kName), "Second");
    // 8 << 30 is 2^33, whose low 32 bits are all zero, so a size cut to 32 bits would read as 0.
    EXPECT_EQ(load<std::size_t>(props.data(), device_prop::kTotalGlobalMem), std::uint64_t(8)
                                                                                 << 30);
    EXPECT_EQ(load<int>(props.data(), device_prop::kMajor), 8);
    EXPECT_EQ(load<int>(props.data(), device_prop::kMinor), 6);
    EXPECT_EQ(load<std::size_t>(props.data(), device_prop::kTexturePitchAlignment), 256u);
    // Two devices have ordinals 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(rt().cudaGetDeviceProperties(props.data(), 2), cudaErrorInvalidDevice);
    EXPECT_EQ(rt().cudaSetDevice(2), cudaErrorInvalidDevice);
}

TEST_F(CudaStandinRuntime, WithoutDevicesTheCountFailsLikeTheRuntimeUnlessToldOtherwise) {
    cudaStandinReset();
    // Starting at -1 shows that the count is written as 0 even when the call fails.
    int count = -1;
    EXPECT_EQ(rt().cudaGetDeviceCount(&count), cudaErrorNoDevice);
    EXPECT_EQ(count, 0);
    cudaStandinSetNoDeviceResult(cudaSuccess);
    EXPECT_EQ(rt().cudaGetDeviceCount(&count), cudaSuccess);
    EXPECT_EQ(count, 0);
}

TEST_F(CudaStandinRuntime, ResetTakesTheEnvironmentsConfiguration) {
    const me::test::EnvOverride config(
        "ME_CUDA_STANDIN", "driver=11080;runtime=12040;device=A,8192,512,7,5;device=B,1024,"
                           "256,9999,9999");
    // The configured devices replace the fixture's device and do not add to it, hence a count of 2
    // and not 3.
    cudaStandinReset();
    int driver = 0, runtime = 0, count = 0;
    rt().cudaDriverGetVersion(&driver);
    rt().cudaRuntimeGetVersion(&runtime);
    rt().cudaGetDeviceCount(&count);
    EXPECT_EQ(driver, 11080);
    EXPECT_EQ(runtime, 12040);
    ASSERT_EQ(count, 2);
    std::vector<unsigned char> props(device_prop::kBufferBytes, 0);
    rt().cudaGetDeviceProperties(props.data(), 0);
    // The configuration gives memory in MiB: 8192 << 20 is 8 GiB.
    EXPECT_EQ(load<std::size_t>(props.data(), device_prop::kTotalGlobalMem), std::uint64_t(8192)
                                                                                 << 20);
    rt().cudaGetDeviceProperties(props.data(), 1);
    EXPECT_EQ(load<int>(props.data(), device_prop::kMajor), 9999);
}

TEST_F(CudaStandinRuntime, DevicePointersAreNotHostMemory) {
    // Reading through a volatile pointer keeps the compiler from dropping a load whose value is
    // not used.
    auto* pointer = static_cast<volatile unsigned char*>(deviceAlloc(64));
    ASSERT_NE(pointer, nullptr);
    // The death test runs the read in a child process, so the fault does not end the test run.
    EXPECT_DEATH(static_cast<void>(*pointer), "");
}

TEST_F(CudaStandinRuntime, CopiesResolveBothEndsAndRefuseRangesPastAnAllocation) {
    void* device = deviceAlloc(256);
    std::array<unsigned char, 256> source{}, back{};
    // Byte i holds the value i, so the byte read at offset 100 below must be 100. That also shows
    // that addresses inside a block resolve, not just its start.
    std::iota(source.begin(), source.end(), 0);
    ASSERT_EQ(rt().cudaMemcpy(device, source.data(), 256, cudaMemcpyDefault), cudaSuccess);
    unsigned char seen[4] = {};
    ASSERT_EQ(cudaStandinReadMemory(bits(device) + 100, seen, 4), 0);
    EXPECT_EQ(seen[0], 100);
    EXPECT_EQ(rt().cudaMemcpy(back.data(), device, 256, cudaMemcpyDefault), cudaSuccess);
    EXPECT_EQ(back, source);

    const unsigned char marker[2] = {0xAB, 0xCD};
    ASSERT_EQ(cudaStandinWriteMemory(bits(device) + 10, marker, 2), 0);
    // A device-to-device copy with a source 10 bytes into its block: both ends have to be resolved
    // to their backing memory.
    void* other = deviceAlloc(16);
    EXPECT_EQ(rt().cudaMemcpy(other, static_cast<char*>(device) + 10, 2, cudaMemcpyDefault),
              cudaSuccess);
    ASSERT_EQ(cudaStandinReadMemory(bits(other), seen, 2), 0);
    EXPECT_EQ(seen[1], 0xCD);

    // Starting one byte in, 256 bytes end one byte past the 256-byte block.
    EXPECT_EQ(rt().cudaMemcpy(back.data(), static_cast<char*>(device) + 1, 256, cudaMemcpyDefault),
              cudaErrorInvalidValue);
    EXPECT_EQ(
        rt().cudaMemcpy(static_cast<char*>(device) + 256 + 8, back.data(), 1, cudaMemcpyDefault),
        cudaErrorInvalidValue)
        << "device addresses outside every allocation are not host memory";
    EXPECT_EQ(rt().cudaFree(device), cudaSuccess);
    // Once freed, the address is neither a live block nor host memory, so both a copy from it and
    // a second free are refused.
    EXPECT_EQ(rt().cudaMemcpy(back.data(), device, 1, cudaMemcpyDefault), cudaErrorInvalidValue);
    EXPECT_EQ(rt().cudaFree(device), cudaErrorInvalidValue);
    EXPECT_EQ(rt().cudaMemcpy(back.data(), source.data(), 256, cudaMemcpyDefault), cudaSuccess)
        << "unknown pointers are host memory";
}

TEST_F(CudaStandinRuntime, DeviceMemoryIsBoundedByTheDevice) {
    // This leaves 1024 bytes of the device free, so the request for 2048 must fail and add no
    // allocation.
    void* big = deviceAlloc(kDeviceMemory - 1024);
    void* refused = nullptr;
    EXPECT_EQ(rt().cudaMalloc(&refused, 2048), cudaErrorMemoryAllocation);
    EXPECT_EQ(live().deviceAllocations, 1u);
    EXPECT_EQ(rt().cudaFree(big), cudaSuccess);
    void* fits = deviceAlloc(2048);
    EXPECT_NE(fits, nullptr);
    // The freed bytes are given back, and the count is the exact size asked for, without rounding.
    EXPECT_EQ(live().deviceBytes, 2048u);
}

TEST_F(CudaStandinRuntime, TwoDimensionalCopiesCheckPitchesAndBothRanges) {
    // 50 rows of 1600 bytes from a dense host image into a pitch of 1792 on the device.
    const std::size_t rowBytes = 1600, pitch = 1792, rows = 50;
    void* device = deviceAlloc(pitch * rows);
    std::vector<unsigned char> host(rowBytes * rows, 7);
    // Marks the first byte of the last row. It sits at 49 * 1600 = 78400 in the host image and
    // must land at 49 * 1792 = 87808 on the device.
    host[rowBytes * 49] = 9;
    ASSERT_EQ(
        rt().cudaMemcpy2D(device, pitch, host.data(), rowBytes, rowBytes, rows, cudaMemcpyDefault),
        cudaSuccess);
    unsigned char first = 0;
    cudaStandinReadMemory(bits(device) + pitch * 49, &first, 1);
    EXPECT_EQ(first, 9);

    // A pitch of 1000 is shorter than the 1600-byte row, so rows would overlap.
    EXPECT_EQ(
        rt().cudaMemcpy2D(device, 1000, host.data(), rowBytes, rowBytes, rows, cudaMemcpyDefault),
        cudaErrorInvalidPitchValue);
    // A 51st row would start at 50 * 1792 = 89600, exactly where the allocation ends.
    EXPECT_EQ(rt().cudaMemcpy2D(device, pitch, host.data(), rowBytes, rowBytes, rows + 1,
                                cudaMemcpyDefault),
              cudaErrorInvalidValue)
        << "the last row would run past the allocation";
}

TEST_F(CudaStandinRuntime, PinnedMemoryIsHostMemoryWithTheSameOrAnAliasDevicePointer) {
    // The first pass expects the device pointer to equal the host pointer, the second expects a
    // different address for the same bytes.
    for (const int distinct : {0, 1}) {
        SCOPED_TRACE(distinct);
        cudaStandinSetPinnedAlias(distinct);
        void* host = nullptr;
        ASSERT_EQ(rt().cudaHostAlloc(&host, 4096, cudaHostAllocPortable | cudaHostAllocMapped),
                  cudaSuccess);
        std::memset(host, 0x11, 4096);
        void* mapped = nullptr;
        ASSERT_EQ(rt().cudaHostGetDevicePointer(&mapped, static_cast<char*>(host) + 16, 0),
                  cudaSuccess);
        EXPECT_EQ(mapped == static_cast<char*>(host) + 16, distinct == 0);
        // Copies through the device pointer reach the host bytes.
        const unsigned char value = 0x22;
        ASSERT_EQ(rt().cudaMemcpy(mapped, &value, 1, cudaMemcpyDefault), cudaSuccess);
        EXPECT_EQ(static_cast<unsigned char*>(host)[16], 0x22);
        // The mapped pointer is 16 bytes into the block, so 4096 bytes from it end 16 past the
        // block.
        EXPECT_EQ(rt().cudaMemcpy(mapped, &value, 4096, cudaMemcpyDefault), cudaErrorInvalidValue);
        void* none = nullptr;
        // The address of a local variable is not pinned memory, so it has no device pointer.
        EXPECT_EQ(rt().cudaHostGetDevicePointer(&none, &none, 0), cudaErrorInvalidValue);
        // The refused cudaFree must leave the block alive, or the cudaFreeHost after it would
        // fail.
        EXPECT_EQ(rt().cudaFree(host), cudaErrorInvalidValue);
        EXPECT_EQ(rt().cudaFreeHost(host), cudaSuccess);
        EXPECT_EQ(live().pinnedAllocations, 0u);
    }
}

TEST_F(CudaStandinRuntime, LastErrorIsTheLatestFailureOnceAndPerThread) {
    void* pointer = nullptr;
    EXPECT_EQ(rt().cudaSetDevice(5), cudaErrorInvalidDevice);
    // A later call that succeeds must not wipe the stored error.
    EXPECT_EQ(rt().cudaMalloc(&pointer, 16), cudaSuccess);
    cudaError_t other = -1;
    // The join comes before the check, so the other thread's result is complete when it is read
    // here.
    std::thread([&] { other = rt().cudaGetLastError(); }).join();
    EXPECT_EQ(other, cudaSuccess);
    EXPECT_EQ(rt().cudaGetLastError(), cudaErrorInvalidDevice);
    // Reading the error also clears it, so the second read reports success.
    EXPECT_EQ(rt().cudaGetLastError(), cudaSuccess);
}

} // namespace
} // namespace me::cuda::test
