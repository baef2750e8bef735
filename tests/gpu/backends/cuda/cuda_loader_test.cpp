// The CUDA libraries load once per process, so each case runs the probe in a process of its
// own with the settings it needs.

#include "env_override.h"
#include "platform/dynamic_library.h"
#include "runtime/threads/run_command.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace me::cuda {
namespace {

namespace fs = std::filesystem;

struct ProbeRun {
    std::string output;
    std::vector<std::string> cudaLogLines; // the probe's trace-log lines about CUDA
};

// Runs the probe as a child process that takes its settings from the environment overrides below.
// The data root is a new temporary folder for each call, so the collected log lines belong to this
// run alone.
ProbeRun runProbe(const char* runtime, const char* driver, const char* standinConfig = nullptr,
                  const char* argument = nullptr) {
    const test::TempDir data;
    const fs::path logFolder = data.path() / "moduleeffect" / "log";
    // Made before the run because directory_iterator throws on a missing folder, and a probe that
    // logs nothing might leave none.
    fs::create_directories(logFolder);
    const test::EnvOverride dataRoot("XDG_DATA_HOME", data.path().c_str());
    const test::EnvOverride runtimeLibrary("ME_CUDA_RUNTIME_LIBRARY", runtime);
    const test::EnvOverride driverLibrary("ME_CUDA_DRIVER_LIBRARY", driver);
    const test::EnvOverride config("ME_CUDA_STANDIN", standinConfig);
    ProbeRun run;
    int exitCode = -1;
    std::vector<std::string> command{ME_CUDA_LOADER_PROBE};
    if (argument)
        command.emplace_back(argument);
    // An EXPECT, since ASSERT cannot be used in a function that returns a value; after a failed
    // run the caller still compares whatever output there is.
    EXPECT_TRUE(runCommand(command, false, run.output, exitCode)) << exitCode;
    for (const auto& file : fs::directory_iterator(logFolder)) {
        std::ifstream in(file.path());
        for (std::string line; std::getline(in, line);)
            if (line.find("CUDA") != std::string::npos)
                run.cudaLogLines.push_back(line);
    }
    return run;
}

// The two versions differ, so a mix-up of driver and runtime would show in the output.
TEST(CudaLoader, LoadsBothTablesFromTheNamedLibraries) {
    const ProbeRun run =
        runProbe(ME_CUDA_STANDIN_LIBRARY, ME_CUDA_STANDIN_LIBRARY, "driver=12040;runtime=13010");
    EXPECT_EQ(run.output, "loaded 12040 13010\n");
    EXPECT_TRUE(run.cudaLogLines.empty());
}

TEST(CudaLoader, AMissingLibraryOrEntryMeansNoCudaAndOneLogLine) {
    const struct {
        const char* runtime;
        const char* driver;
        const char* named; // what the log line must name
    } cases[] = {
        {"/no/such/libcudart.so.13", ME_CUDA_STANDIN_LIBRARY, "/no/such/libcudart.so.13"},
        {ME_CUDA_STANDIN_LIBRARY, "libmissing-driver.so.1", "libmissing-driver.so.1"},
        // A library that loads but lacks the driver's versioned entries.
        {ME_CUDA_STANDIN_LIBRARY, "libc.so.6", "cuCtxCreate_v2"},
        {"libc.so.6", ME_CUDA_STANDIN_LIBRARY, "cudaDriverGetVersion"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        const ProbeRun run = runProbe(c.runtime, c.driver);
        EXPECT_EQ(run.output, "none\n");
        // Must stop the test on failure, because the next line reads element 0.
        ASSERT_EQ(run.cudaLogLines.size(), 1u);
        EXPECT_NE(run.cudaLogLines[0].find(c.named), std::string::npos) << run.cudaLogLines[0];
    }
}

TEST(CudaLoader, DefaultSettingsWithoutADriverGiveNoCuda) {
    // A runtime may be installed here, but there is no driver.
    platform::DynamicLibrary driver;
    // With a real driver the result would depend on the machine, so the case is skipped.
    if (driver.open("libcuda.so.1"))
        GTEST_SKIP() << "this machine has a CUDA driver";
    const ProbeRun run = runProbe(nullptr, nullptr);
    EXPECT_EQ(run.output, "none\n");
    ASSERT_EQ(run.cudaLogLines.size(), 1u);
}

// The facts print as driver, runtime, present, usable, available. Driver 11079 is present but not
// usable, 11080 is the first usable one, and a driver version of 0 counts as not present although
// both libraries load.
TEST(CudaDriverFacts, OnlyADriverOf11080OrLaterIsUsable) {
    const struct {
        const char* config;
        const char* facts;
    } cases[] = {
        {"driver=11079;runtime=13000", "11079 13000 1 0 0\n"},
        {"driver=11080;runtime=13000", "11080 13000 1 1 1\n"},
        {"driver=0;runtime=13000", "0 13000 0 0 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        EXPECT_EQ(
            runProbe(ME_CUDA_STANDIN_LIBRARY, ME_CUDA_STANDIN_LIBRARY, c.config, "facts").output,
            c.facts);
    }
    // Without CUDA libraries there are no facts.
    EXPECT_EQ(runProbe("/no/such/libcudart.so", "/no/such/libcuda.so", nullptr, "facts").output,
              "0 0 0 0 0\n");
}

} // namespace
} // namespace me::cuda
