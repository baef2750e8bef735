#include "cuda_standin_fixture.h"

#include <string>
#include <thread>
#include <unistd.h>

namespace me::cuda::test {
namespace {

using CudaStandinControl = CudaStandinTest;

TEST_F(CudaStandinControl, FailsAnEntryOnItsKthOrEveryCall) {
    void* pointer = nullptr;
    // The count 2 fails just the second call; the first and third succeed.
    cudaStandinFail("cudaMalloc", cudaErrorMemoryAllocation, 2, nullptr, 0);
    EXPECT_EQ(rt().cudaMalloc(&pointer, 16), cudaSuccess);
    EXPECT_EQ(rt().cudaMalloc(&pointer, 16), cudaErrorMemoryAllocation);
    EXPECT_EQ(rt().cudaMalloc(&pointer, 16), cudaSuccess);
    // The error from the second call is still held after the third one succeeded.
    EXPECT_EQ(rt().cudaGetLastError(), cudaErrorMemoryAllocation);

    // A count of 0 fails each call until the failures are cleared.
    cudaStandinFail("cuCtxCreate_v2", 999, 0, nullptr, 0);
    CUcontext context = nullptr;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(drv().cuCtxCreate(&context, 8, 0), 999);
    EXPECT_EQ(live().contexts, 0u);
    cudaStandinClearFailures();
    EXPECT_EQ(drv().cuCtxCreate(&context, 8, 0), CUDA_SUCCESS);
}

TEST_F(CudaStandinControl, InjectedJitFailuresWriteTheLogAndReportTheirLength) {
    makeContext();
    // The driver may report a longer log than the buffer holds; it writes only what fits.
    const std::string log(3000, 'x');
    // The log has 3000 characters but 5000 is given as its length, so the text is cut to the
    // buffer while the reported length stays 5000.
    cudaStandinFail("cuLinkComplete", CUDA_ERROR_INVALID_PTX, 1, log.c_str(), 5000);
    JitOptionSet jit;
    CUlinkState state = nullptr;
    ASSERT_EQ(drv().cuLinkCreate(3, jit.options, jit.values, &state), CUDA_SUCCESS);
    void* binary = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(drv().cuLinkComplete(state, &binary, &size), CUDA_ERROR_INVALID_PTX);
    EXPECT_EQ(jit.logText(), std::string(sizeof jit.log - 1, 'x'));
    EXPECT_EQ(jit.reportedLength(), 5000u);
    drv().cuLinkDestroy(state);

    // With a length of 0 the log's own length is reported, 7 for "refused".
    cudaStandinFail("cuModuleLoadDataEx", CUDA_ERROR_INVALID_IMAGE, 0, "refused", 0);
    JitOptionSet loadJit;
    CUmodule module = nullptr;
    EXPECT_EQ(
        drv().cuModuleLoadDataEx(&module, "anything", 2, loadJit.options + 1, loadJit.values + 1),
        CUDA_ERROR_INVALID_IMAGE);
    EXPECT_EQ(loadJit.logText(), "refused");
    EXPECT_EQ(loadJit.reportedLength(), 7u);
}

TEST_F(CudaStandinControl, CallLogKeepsArgumentsThreadContextAndResult) {
    CUcontext context = makeContext();
    void* pointer = nullptr;
    rt().cudaHostAlloc(&pointer, 64, cudaHostAllocPortable | cudaHostAllocMapped);
    std::uint64_t otherThread = 0;
    // Joining at once makes otherThread safe to read below.
    std::thread([&] {
        rt().cudaSetDevice(4);
        otherThread = static_cast<std::uint64_t>(::gettid());
    }).join();

    const std::vector<CudaStandinCall> creates = callsOf("cuCtxCreate_v2");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].argumentCount, 3);
    // Index 0 is the output pointer, so the flags are argument 1 and the device is argument 2.
    EXPECT_EQ(creates[0].arguments[1], CU_CTX_MAP_HOST);
    EXPECT_EQ(creates[0].arguments[2], 0u);
    EXPECT_EQ(creates[0].context, 0u) << "the context current when the call began";
    EXPECT_EQ(creates[0].thread, static_cast<std::uint64_t>(::gettid()));

    const std::vector<CudaStandinCall> allocs = callsOf("cudaHostAlloc");
    ASSERT_EQ(allocs.size(), 1u);
    EXPECT_EQ(allocs[0].arguments[1], 64u);
    // Portable is 1 and mapped is 2, which combine to 3.
    EXPECT_EQ(allocs[0].arguments[2], 3u);
    EXPECT_EQ(allocs[0].context, bits(context));
    EXPECT_EQ(allocs[0].result, cudaSuccess);

    const std::vector<CudaStandinCall> sets = callsOf("cudaSetDevice");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].thread, otherThread);
    EXPECT_EQ(sets[0].context, 0u);
    // Refused calls are logged too, with the error they returned.
    EXPECT_EQ(sets[0].result, cudaErrorInvalidDevice);

    cudaStandinReset();
    EXPECT_EQ(cudaStandinCallCount(), 0u);
    EXPECT_EQ(cudaStandinContextDepth(), 0u) << "a reset clears every thread's stack";
    EXPECT_EQ(live().pinnedAllocations, 0u);
}

TEST_F(CudaStandinControl, HandlesAreNeverReusedAcrossResets) {
    CUcontext first = makeContext();
    cudaStandinReset();
    cudaStandinAddDevice("Again", kDeviceMemory, kPitchAlignment, 7, 5);
    CUcontext second = makeContext();
    EXPECT_NE(first, second);
    // Were the handle value reused, this stale one would name the second context and the push
    // would succeed.
    EXPECT_EQ(drv().cuCtxPushCurrent(first), CUDA_ERROR_INVALID_CONTEXT);
}

} // namespace
} // namespace me::cuda::test
