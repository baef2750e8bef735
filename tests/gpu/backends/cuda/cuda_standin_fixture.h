#pragma once

// Tests of the CUDA back-end run against the stand-in: both library settings point at it, the
// plug-in's loader loads it (once per process), and the test drives the very copy the loader
// bound through the stand-in's control interface.

#include "cuda_standin.h"
#include "gpu/backends/cuda/cuda_entries.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace me::cuda::test {

class CudaStandinTest : public ::testing::Test {
protected:
    static constexpr std::uint64_t kDeviceMemory = 64 << 20;
    static constexpr std::uint64_t kPitchAlignment = 512;

    void SetUp() override {
        setenv("ME_CUDA_RUNTIME_LIBRARY", ME_CUDA_STANDIN_LIBRARY, 1);
        setenv("ME_CUDA_DRIVER_LIBRARY", ME_CUDA_STANDIN_LIBRARY, 1);
        unsetenv("ME_CUDA_STANDIN");
        entries_ = cudaEntries();
        ASSERT_NE(entries_, nullptr) << "the stand-in did not load";
        cudaStandinReset();
        cudaStandinAddDevice("Stand-in GPU", kDeviceMemory, kPitchAlignment, 7, 5);
    }
    void TearDown() override { cudaStandinReset(); }

    const CudaRuntimeEntries& rt() const { return entries_->runtime; }
    const CudaDriverEntries& drv() const { return entries_->driver; }

    // The logged calls of one entry, oldest first.
    static std::vector<CudaStandinCall> callsOf(const std::string& function) {
        std::vector<CudaStandinCall> calls;
        CudaStandinCall call;
        for (std::size_t i = 0; cudaStandinCallAt(i, &call) == 0; ++i)
            if (function == call.function)
                calls.push_back(call);
        return calls;
    }

    static CudaStandinLive live() {
        CudaStandinLive objects;
        cudaStandinLiveObjects(&objects);
        return objects;
    }

    // Creates a context on device 0, current on the calling thread.
    CUcontext makeContext() {
        CUcontext context = nullptr;
        EXPECT_EQ(drv().cuCtxCreate(&context, CU_CTX_MAP_HOST, 0), CUDA_SUCCESS);
        return context;
    }

    void* deviceAlloc(std::size_t size) {
        void* pointer = nullptr;
        EXPECT_EQ(rt().cudaMalloc(&pointer, size), cudaSuccess);
        return pointer;
    }

private:
    const CudaEntries* entries_ = nullptr;
};

inline std::uint64_t bits(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// The three link options the plug-in passes: wall time, a log buffer and its size.
struct JitOptionSet {
    char log[1024] = {};
    CUjit_option options[3] = {CU_JIT_WALL_TIME, CU_JIT_ERROR_LOG_BUFFER,
                               CU_JIT_ERROR_LOG_BUFFER_SIZE_BYTES};
    void* values[3] = {nullptr, log, reinterpret_cast<void*>(std::uintptr_t(sizeof log))};

    std::uintptr_t reportedLength() const { return reinterpret_cast<std::uintptr_t>(values[2]); }
    std::string logText() const { return log; }
};

} // namespace me::cuda::test
