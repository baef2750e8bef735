#include "test_support.h"

#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(PluginLibrary, LoadsWithEveryDependencyResolved) {
    void* handle = dlopen(me::test::pluginLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    dlclose(handle);
}

TEST(PluginLibrary, ExportsOnlyTheHostEntries) {
    auto names = me::test::exportedSymbols(me::test::pluginLibraryPath());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> allowed{"commandEntry", "getCallbackTable"};
    for (const auto& name : names)
        EXPECT_TRUE(std::binary_search(allowed.begin(), allowed.end(), name))
            << "unexpected export: " << name;
}

} // namespace
