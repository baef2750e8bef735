// The compiled-program cache between processes: the probe builds one program in a process of
// its own, twice, with one per-user folder.

#include "cuda_program_fixture.h"
#include "env_override.h"
#include "runtime/threads/run_command.h"
#include "test_support.h"

#include <fstream>
#include <gtest/gtest.h>

namespace me::cuda::test {
namespace {

TEST(CudaProgramAcrossProcesses, ASecondProcessLoadsTheCachedBinaryWithoutLinking) {
    const me::test::TempDir data;
    const me::test::EnvOverride dataRoot("XDG_DATA_HOME", data.path().c_str());
    const me::test::EnvOverride runtime("ME_CUDA_RUNTIME_LIBRARY", ME_CUDA_STANDIN_LIBRARY);
    const me::test::EnvOverride driver("ME_CUDA_DRIVER_LIBRARY", ME_CUDA_STANDIN_LIBRARY);
    const me::test::EnvOverride config("ME_CUDA_STANDIN", "device=Stand-in GPU,64,512,7,5");
    const std::string ptx = (data.path() / "probe.ptx").string();
    std::ofstream(ptx) << ptxText(75, "probe", {8});
    for (const char* expected : {"built 1 links 1\n", "built 1 links 0\n"}) {
        std::string output;
        int exitCode = -1;
        ASSERT_TRUE(runCommand({ME_CUDA_LOADER_PROBE, "build", ptx}, false, output, exitCode))
            << exitCode;
        EXPECT_EQ(output, expected);
    }
}

} // namespace
} // namespace me::cuda::test
