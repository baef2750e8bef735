#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The plug-in's own code calls into the framework, so the framework and everything it needs
// from the system (codecs, fonts, X11, curl) must resolve when the host loads the library.
TEST(PluginLibrary, LoadsWithTheFrameworkResolved) {
    const std::string path = me::test::pluginLibraryPath().string();
    const std::string command = "nm --defined-only '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    bool hasFrameworkStrings = false;
    char line[4096];
    while (fgets(line, sizeof line, pipe) != nullptr)
        hasFrameworkStrings |= std::string_view(line).find(" _ZN4juce6String") != std::string::npos;
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_TRUE(hasFrameworkStrings) << "the library does not contain the framework";

    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    dlclose(handle);
}

// Exactly the two host entries.
TEST(PluginLibrary, ExportsOnlyTheHostEntries) {
    auto names = me::test::exportedSymbols(me::test::pluginLibraryPath());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected{"commandEntry", "getCallbackTable"};
    EXPECT_EQ(names, expected);
}

} // namespace
