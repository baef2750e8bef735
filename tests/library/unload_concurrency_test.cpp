#include "test_support.h"
#include "wait_until.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using CommandEntry = std::int32_t (*)(std::uint32_t, void*, void*, void*, void*, void*);

// A command the plug-in does not know: a traced call that gives each calling thread its trace.
constexpr std::uint32_t kUnknownCommand = 9999;

// A host unloads the plug-in while threads that called it live on; those threads end later,
// when the library's code is gone. Run in a child so that a crash at a thread's end, or a leak
// the sanitizers find at exit, fails the test.
TEST(PluginUnload, ThreadsThatCalledTheLibraryEndAfterItIsUnloaded) {
    const std::string path = me::test::pluginLibraryPath().string();
    EXPECT_EXIT(
        {
            void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                std::_Exit(2);
            auto entry = reinterpret_cast<CommandEntry>(dlsym(library, "commandEntry"));
            std::mutex lock;
            std::condition_variable changed;
            int stage = 0;
            // A stage that never comes ends the child with a message instead of a hang.
            const auto awaitStage = [&](std::unique_lock<std::mutex>& held, int wanted) {
                if (!me::test::waitUntil(changed, held, [&] { return stage == wanted; })) {
                    std::fprintf(stderr, "stage %d never came\n", wanted);
                    std::_Exit(4);
                }
            };
            std::thread caller([&] {
                entry(kUnknownCommand, nullptr, nullptr, nullptr, nullptr, nullptr);
                std::unique_lock held(lock);
                stage = 1;
                changed.notify_all();
                awaitStage(held, 2);
            });
            {
                std::unique_lock held(lock);
                awaitStage(held, 1);
            }
            entry(kUnknownCommand, nullptr, nullptr, nullptr, nullptr, nullptr);
            dlclose(library);
            if (dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD) != nullptr)
                std::_Exit(3); // still loaded: the test would show nothing
            {
                std::lock_guard held(lock);
                stage = 2;
                changed.notify_all();
            }
            caller.join();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
