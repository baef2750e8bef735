#include "test_support.h"

#include <algorithm>
#include <cctype>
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

// OpenCL is opened at run time: the library neither needs the loader nor imports from it.
TEST(PluginLibrary, NeedsNoOpenClLoader) {
    const std::string path = me::test::pluginLibraryPath().string();
    const std::string command = "readelf --dynamic --dyn-syms -W '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> openCl;
    char line[4096];
    while (fgets(line, sizeof line, pipe) != nullptr) {
        const std::string_view text(line);
        // The last word of a symbol line is its name: OpenCL's are "cl" and a capital.
        const std::size_t name = text.find_last_of(' ') + 1;
        const bool openClName = text.size() > name + 2 && text.substr(name, 2) == "cl" &&
                                std::isupper(static_cast<unsigned char>(text[name + 2]));
        if (text.find("libOpenCL") != std::string_view::npos ||
            (text.find(" UND ") != std::string_view::npos && openClName))
            openCl.emplace_back(text);
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_TRUE(openCl.empty()) << (openCl.empty() ? "" : openCl.front());
}

} // namespace
