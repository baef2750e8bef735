#include "platform/dynamic_library.h"
#include "platform/thread_name.h"

#include <gtest/gtest.h>
#include <thread>

namespace me::platform {
namespace {

TEST(ThreadName, CutTo15BytesOnACharacterBoundary) {
    struct Case {
        std::string name;
        std::string fitted;
    };
    const Case cases[] = {
        {"short", "short"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"a name much longer than fifteen", "a name much lon"},
        // 'é' is two bytes: seven fit in 14 bytes, the eighth would need bytes 15 and 16.
        {"éééééééé", "ééééééé"},
        // A four-byte character across the limit is left out whole.
        {"abcdefghijklm\xF0\x9F\x98\x80", "abcdefghijklm"},
        {"abcdefghijkl\xE2\x82\xAC!", "abcdefghijkl\xE2\x82\xAC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitThreadName(c.name), c.fitted) << c.name;
}

TEST(ThreadName, NamesTheCallingThread) {
    std::string seen;
    std::thread([&] {
        setCurrentThreadName("worker éééééééé");
        seen = currentThreadName();
    }).join();
    EXPECT_EQ(seen, "worker éééé");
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
    EXPECT_FALSE(libc.isOpen());

    DynamicLibrary missing;
    EXPECT_FALSE(missing.open("/no/such/library.so"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_NE(missing.error().find("/no/such/library.so"), std::string::npos);
    EXPECT_EQ(missing.symbol("strlen"), nullptr);
}

TEST(ModuleOfAddress, NamesTheProgramOrTheLibrary) {
    const auto program = moduleOfAddress(reinterpret_cast<const void*>(&fitThreadName));
    ASSERT_TRUE(program.has_value());
    EXPECT_EQ(program->fileName, "platform_test");
    EXPECT_EQ(program->path.front(), '/');
    EXPECT_NE(program->base, nullptr);

    DynamicLibrary library;
    ASSERT_TRUE(library.open("libc.so.6"));
    const auto libc = moduleOfAddress(library.symbol("strlen"));
    ASSERT_TRUE(libc.has_value());
    EXPECT_EQ(libc->fileName.rfind("libc", 0), 0u) << libc->fileName;

    EXPECT_FALSE(moduleOfAddress(nullptr).has_value());
}

} // namespace
} // namespace me::platform
