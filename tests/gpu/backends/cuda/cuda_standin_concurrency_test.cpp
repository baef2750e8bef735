#include "cuda_standin_fixture.h"

#include <thread>

namespace me::cuda::test {
namespace {

using CudaStandinConcurrency = CudaStandinTest;

// Threads that each push their own context and copy through their own memory see only their
// own stack and bytes, and the stand-in's one state stays consistent.
TEST_F(CudaStandinConcurrency, ThreadsKeepTheirOwnContextsAndMemory) {
    constexpr int kThreads = 8, kRounds = 50;
    std::vector<CUcontext> contexts(kThreads);
    for (CUcontext& context : contexts) {
        context = makeContext();
        // Creation leaves the context current here, so it is popped before a worker pushes it.
        drv().cuCtxPopCurrent(nullptr);
    }
    // Each thread writes only its own int, so the counters need no lock.
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                CUcontext popped = nullptr;
                void* device = nullptr;
                // Unique per thread and round: thread 3, round 7 gives 0x300000007, so bytes from
                // another thread would show.
                const std::uint64_t value = std::uint64_t(t) << 32 | std::uint64_t(round);
                std::uint64_t back = 0;
                const bool ok =
                    drv().cuCtxPushCurrent(contexts[std::size_t(t)]) == CUDA_SUCCESS &&
                    cudaStandinCurrentContext() == bits(contexts[std::size_t(t)]) &&
                    rt().cudaMalloc(&device, sizeof value) == cudaSuccess &&
                    rt().cudaMemcpy(device, &value, sizeof value, cudaMemcpyDefault) ==
                        cudaSuccess &&
                    rt().cudaMemcpy(&back, device, sizeof back, cudaMemcpyDefault) == cudaSuccess &&
                    back == value && rt().cudaFree(device) == cudaSuccess &&
                    drv().cuCtxPopCurrent(&popped) == CUDA_SUCCESS &&
                    popped == contexts[std::size_t(t)];
                failures[std::size_t(t)] += ok ? 0 : 1;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[std::size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(live().deviceAllocations, 0u);
    // 8 threads times 50 rounds must log 400 calls, with none lost.
    EXPECT_EQ(callsOf("cudaMalloc").size(), std::size_t(kThreads * kRounds));
}

} // namespace
} // namespace me::cuda::test
