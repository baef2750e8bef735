// Threads of one process share the cache's locks: stores and loads of both kinds of cache
// interleave, and no load sees a mix of two binaries.
#include "cache_test_binary.h"
#include "gpu/backends/cache/program_cache.h"
#include "test_support.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace me {
namespace {

// Two threads work on each cache kind, so they compete for the same two files and lock. In each
// round a thread stores one key and loads the other: round 0 stores 5 and loads 6, round 1 stores
// 6 and loads 5.
TEST(ProgramCacheConcurrency, ThreadsSeeOnlyMissesOrWholeBinaries) {
    const test::TempDir dir;
    const juce::File root(juce::String(dir.path().string()));
    constexpr std::uint64_t kKeys[2] = {5, 6};
    constexpr std::size_t kBytes = 16 * 1024;
    constexpr std::uint32_t kRounds = 60;
    std::atomic<int> torn{0}, misses{0}, whole{0};
    std::vector<std::thread> threads;
    for (std::uint32_t writer = 0; writer < 4; ++writer)
        threads.emplace_back([&, writer] {
            const ProgramCache cache =
                (writer % 2 ? ProgramCache::forCuda() : ProgramCache::forOpenCl()).setRoot(root);
            for (std::uint32_t round = 0; round < kRounds; ++round) {
                const std::uint64_t mine = kKeys[round % 2];
                const std::uint64_t other = kKeys[(round + 1) % 2];
                cache.storeBinary(mine, test::markedBinary(mine, writer, round, kBytes));
                ProgramBlob blob;
                if (!cache.load(other, blob))
                    ++misses;
                else if (test::isWholeMarkedBinary(blob.data, other, kBytes))
                    ++whole;
                else
                    ++torn;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(torn.load(), 0);
    // Only the first load of a thread can miss. From round 1 on it loads the key it stored in the
    // round before, so four threads give at most 4 misses.
    EXPECT_LE(misses.load(), 4);
    EXPECT_EQ(whole.load() + misses.load(), 4 * static_cast<int>(kRounds));
}

TEST(ProgramCacheConcurrency, AHeldLockMakesOtherThreadsWait) {
    const test::TempDir dir;
    const ProgramCache cache =
        ProgramCache::forOpenCl().setRoot(juce::File(juce::String(dir.path().string())));
    ProgramCache::Lock held;
    ASSERT_TRUE(cache.lock(held));
    std::atomic<bool> stored{false};
    std::thread writer([&] { stored = cache.storeBinary(9, test::markedBinary(9, 0, 0, 64)); });
    // The pause gives the writer time to reach the lock. A store that ignored the lock would have
    // set the flag by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stored.load());
    held.release();
    writer.join();
    // The store succeeds only if the cache's default lock timeout, which this test leaves
    // unchanged, outlasts the pause.
    EXPECT_TRUE(stored.load());
}

} // namespace
} // namespace me
