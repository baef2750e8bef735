/*
 * Checks thread naming, the DynamicLibrary wrapper and the lookup of the module that holds an
 * address. The library tests use real C runtime libraries and ask the loader itself whether one is
 * still loaded.
 */
#include "platform/dynamic_library.h"
#include "runtime/threads/thread_name.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>

namespace me::platform {
namespace {

TEST(ThreadName, NamesTheCallingThread) {
    // 'é' is two bytes: four of them fit after "worker ", the fifth would need bytes 16 and 17.
    std::string seen, shortName;
    // Runs in a thread of its own so that the test program's main thread keeps its name.
    std::thread([&] {
        setCurrentThreadName("worker éééééééé");
        seen = currentThreadName();
        setCurrentThreadName("short");
        shortName = currentThreadName();
    }).join();
    EXPECT_EQ(seen, "worker éééé");
    EXPECT_EQ(shortName, "short");
}

TEST(DynamicLibrary, LoadsFindsSymbolsAndReportsFailures) {
    DynamicLibrary libc;
    ASSERT_TRUE(libc.open("libc.so.6")) << libc.error();
    const auto length = libc.function<std::size_t (*)(const char*)>("strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
    EXPECT_EQ(libc.symbol("no_such_symbol_here"), nullptr);

    DynamicLibrary moved(std::move(libc));
    EXPECT_TRUE(moved.isOpen());
    // The move hands over the handle, leaving the source closed, so the library is not closed
    // twice.
    EXPECT_FALSE(libc.isOpen());

    DynamicLibrary missing;
    EXPECT_FALSE(missing.open("/no/such/library.so"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_NE(missing.error().find("/no/such/library.so"), std::string::npos);
    // Asking a library that never opened gives null, not a symbol from elsewhere in the process.
    EXPECT_EQ(missing.symbol("strlen"), nullptr);
}

TEST(DynamicLibrary, ClosesWhenItEndsUnlessKeptLoaded) {
    // A library of the C runtime that nothing here links.
    const char* name = "libanl.so.1";
    const auto isLoaded = [&] {
        // RTLD_NOLOAD returns a handle only if the library is already loaded, but that handle
        // still adds a reference. Without the dlclose the check itself would keep the library in
        // memory.
        void* handle = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            ::dlclose(handle);
        return handle != nullptr;
    };
    // The later checks mean nothing if something else has loaded the library already.
    ASSERT_FALSE(isLoaded());
    {
        DynamicLibrary closed;
        ASSERT_TRUE(closed.open(name)) << closed.error();
        EXPECT_TRUE(isLoaded());
    }
    EXPECT_FALSE(isLoaded());
    {
        DynamicLibrary kept;
        ASSERT_TRUE(kept.open(name)) << kept.error();
        // The wrapper lets go of its handle without closing it. This part comes last because the
        // library stays loaded from here on.
        kept.keepLoaded();
        EXPECT_FALSE(kept.isOpen());
    }
    EXPECT_TRUE(isLoaded());
}

TEST(ModuleOfAddress, NamesTheProgramOrTheLibrary) {
    // This function is linked into the test program, so its address must lead to the program's own
    // file.
    const auto program = moduleOfAddress(reinterpret_cast<const void*>(&setCurrentThreadName));
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(program->fileName, "platform_test");
    EXPECT_EQ(program->path.front(), '/');
    EXPECT_NE(program->base, nullptr);

    DynamicLibrary library;
    ASSERT_TRUE(library.open("libc.so.6"));
    const auto libc = moduleOfAddress(library.symbol("strlen"));
    ASSERT_TRUE(libc.has_value());
    // rfind from position 0 is a test for the prefix.
    EXPECT_EQ(libc->fileName.rfind("libc", 0), 0u) << libc->fileName;

    EXPECT_FALSE(moduleOfAddress(nullptr).has_value());
}

} // namespace
} // namespace me::platform
