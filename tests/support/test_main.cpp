// Every test process runs with its own home, data, common, named-object and cache folders, so
// tests never touch the user's files and parallel test processes never see each other's.
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const me::test::TempDir home;
    const auto set = [&](const char* name, const char* sub) {
        const auto dir = home.path() / sub;
        std::filesystem::create_directories(dir);
        setenv(name, dir.c_str(), 1);
    };
    set("HOME", "home");
    set("XDG_DATA_HOME", "home/.local/share");
    set("ME_COMMON_DIR", "common");
    set("POCL_CACHE_DIR", "pocl");
    // PoCL's CPU device is the OpenCL device of the tests.
    setenv("ME_OPENCL_ACCEPT_CPU", "1", 1);
    // Made by the plug-in itself, which accepts it only as a folder no other user can enter.
    setenv("ME_OBJECT_DIR", (home.path() / "objects").c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
