// A host that unloads the plug-in and loads it again. Run in a child, so that the leak checker
// of the address-sanitizer build, which runs when the child exits, fails the test for anything
// a cycle leaves behind.

#include "host_standin.h"
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace me {
namespace {

using namespace me::standin;

[[noreturn]] void failChild(const char* what) {
    std::fprintf(stderr, "cycle failed: %s\n", what);
    std::_Exit(1);
}

// Load, global set-up, parameter set-up, the GPU set-up and dispose of one reference, teardown
// and unload; the library must be gone afterwards.
void runCycle(const std::string& path) {
    const LoadedPlugin plugin = loadPlugin(path);
    if (!plugin.error.empty())
        failChild(plugin.error.c_str());
    {
        Host host(plugin.entries);
        if (host.command(abi::command::kGlobalSetup) != 0)
            failChild("global set-up");
        if (host.command(abi::command::kParamSetup) != 0)
            failChild("parameter set-up");
        host.gpuSetup(); // refused while no GPU back-end is usable; the dispose follows anyway
        host.gpuDispose();
        if (host.command(abi::command::kGlobalTeardown) != 0)
            failChild("teardown");
    }
    dlclose(plugin.handle);
    if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD) != nullptr)
        failChild("the library is still loaded after dlclose");
}

TEST(PluginReload, ThreeLoadCyclesLeaveNothingBehind) {
    const std::string path = test::pluginLibraryPath().string();
    EXPECT_EXIT(
        {
            // The OpenCL loader and its drivers, which the GPU set-up loads, stay as a host's
            // would: the leak checker then names their own allocations, which are not the
            // plug-in's, and its suppressions leave them out.
            if (dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_NODELETE) == nullptr)
                failChild("no OpenCL loader");
            for (int cycle = 0; cycle < 3; ++cycle)
                runCycle(path);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Loaded by a path relative to the working directory, which the host changes afterwards. The
// log file is named after the library's own file, and the framework's debug build says so on
// standard error when it is handed a relative path.
TEST(PluginReload, ARelativeLoadPathIsMadeAbsoluteAtLoad) {
    const std::filesystem::path library = test::pluginLibraryPath();
    const std::filesystem::path logs =
        std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "moduleeffect" / "log";
    std::filesystem::create_directories(logs); // switches the log on
    const test::TempDir output;
    const std::filesystem::path errors = output.path() / "stderr.txt";
    EXPECT_EXIT(
        {
            if (!std::freopen(errors.c_str(), "w", stderr))
                std::_Exit(2);
            std::filesystem::current_path(library.parent_path().parent_path());
            const std::string relative =
                (library.parent_path().filename() / library.filename()).string();
            const LoadedPlugin plugin = loadPlugin(relative);
            if (!plugin.error.empty())
                failChild(plugin.error.c_str());
            std::filesystem::current_path("/");
            Host host(plugin.entries);
            if (host.command(abi::command::kGlobalSetup) != 0)
                failChild("global set-up");
            host.command(abi::command::kGlobalTeardown);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::FILE* file = std::fopen(errors.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    EXPECT_EQ(text.find("Assertion failure"), std::string::npos) << text;

    const std::string logPrefix = library.stem().string() + "_";
    bool named = false;
    for (const auto& entry : std::filesystem::directory_iterator(logs))
        named |= entry.path().filename().string().rfind(logPrefix, 0) == 0;
    std::filesystem::remove_all(logs);
    EXPECT_TRUE(named) << "no log file starts with " << logPrefix;
}

} // namespace
} // namespace me
