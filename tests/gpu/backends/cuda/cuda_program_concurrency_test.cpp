#include "cuda_program_fixture.h"
#include "gpu/backends/cuda/cuda_program.h"

#include <thread>

namespace me::cuda::test {
namespace {

using CudaProgramConcurrency = CudaProgramTest;

// Builds of one code on one context that start together link and load it once and share it.
TEST_F(CudaProgramConcurrency, BuildsOfOneCodeOnOneContextMakeOneModule) {
    constexpr int kThreads = 8;
    const KernelSource source = kernel("TstM", "probe", ptxText(75, "probe", {8}));
    std::vector<CudaProgram> programs;
    for (int t = 0; t < kThreads; ++t)
        programs.emplace_back(cache_.get());
    // Ints rather than bools: elements of a vector<bool> share bytes, so the threads' writes would
    // race.
    std::vector<int> built(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // The current CUDA context belongs to a thread, so the fixture's guard does not serve
            // here.
            CudaContextGuard guard;
            guard.pushDevice(*device_);
            built[std::size_t(t)] = programs[std::size_t(t)].build(*device_, source, 0) ? 1 : 0;
            currentErrorContext().clear();
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(built, std::vector<int>(kThreads, 1));
    EXPECT_EQ(callsOf("cuLinkCreate_v2").size(), 1u);
    EXPECT_EQ(callsOf("cuModuleLoadDataEx").size(), 1u);
    EXPECT_EQ(live().modules, 1u);
    for (const CudaProgram& program : programs)
        EXPECT_EQ(program.kernel16(), programs.front().kernel16());
}

} // namespace
} // namespace me::cuda::test
