// The cache lock and the files between processes: a helper program holds the lock, or races
// this process's stores and loads.
#include "cache_test_binary.h"
#include "error_capture.h"
#include "gpu/backends/cache/program_cache.h"
#include "helper_process.h"
#include "test_support.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace me {
namespace {

namespace fs = std::filesystem;

class ProgramCacheProcessTest : public ::testing::Test {
protected:
    std::string rootText() const { return dir_.path().string(); }
    ProgramCache openCl(long timeoutMs) const {
        return ProgramCache::forOpenCl()
            .setRoot(juce::File(juce::String(rootText())))
            .setLockTimeout(timeoutMs);
    }
    // True needs both a reported success and a file on disk, so a store that claims success
    // without writing counts as a failure.
    bool stores(const ProgramCache& cache, std::uint64_t key) const {
        const bool stored = cache.storeBinary(key, test::markedBinary(key, 0, 0, 256));
        return stored && fs::exists(cache.filePath(key).getFullPathName().toStdString());
    }

    test::TempDir dir_;
};

TEST_F(ProgramCacheProcessTest, StoreWritesNothingWhileAnotherProcessHoldsTheLock) {
    // A helper that used the CUDA cache first must still hold the OpenCL cache's lock.
    for (const std::vector<std::string>& first :
         {std::vector<std::string>{}, std::vector<std::string>{"cuda"}}) {
        // The order follows the helper's command line: program, command, root, the kind to lock,
        // then the optional kind to use first.
        std::vector<std::string> arguments = {ME_PROGRAM_CACHE_HELPER, "hold", rootText(),
                                              "opencl"};
        arguments.insert(arguments.end(), first.begin(), first.end());
        test::HelperProcess helper(arguments);
        // The helper prints this line after its lock attempt, so reading it first ensures that the
        // store below meets a lock already held.
        ASSERT_EQ(helper.readLine(), "held");
        EXPECT_FALSE(stores(openCl(200), 7));
        EXPECT_EQ(test::pendingErrorCode(), 0u);
        // The end of its input lets the helper exit and so give up the lock. The wait must come
        // before the next store, which expects the lock to be free.
        helper.closeInput();
        EXPECT_EQ(helper.wait(), 0);
        EXPECT_TRUE(stores(openCl(200), 7));
        // The second pass must start without the file of key 7, as stores() also looks at the
        // disk.
        fs::remove_all(dir_.path() / "opencl-programs");
    }
}

TEST_F(ProgramCacheProcessTest, LockOfAKilledHolderIsFreeAtOnce) {
    test::HelperProcess helper({ME_PROGRAM_CACHE_HELPER, "hold", rootText(), "opencl"});
    ASSERT_EQ(helper.readLine(), "held");
    helper.kill(SIGKILL);
    // Once the killed process has been waited for, it is gone, and the store below can do with a
    // timeout of 0.
    helper.wait();
    EXPECT_TRUE(stores(openCl(0), 8));
}

TEST_F(ProgramCacheProcessTest, RacingProcessesSeeOnlyMissesOrWholeBinaries) {
    test::HelperProcess first({ME_PROGRAM_CACHE_HELPER, "race", rootText(), "1", "500"});
    test::HelperProcess second({ME_PROGRAM_CACHE_HELPER, "race", rootText(), "2", "500"});
    for (test::HelperProcess* helper : {&first, &second}) {
        const std::string line = helper->readLine(120000);
        // The values start at -1 so that a field left unparsed cannot look like a good count.
        int whole = -1, misses = -1, torn = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "whole=%d misses=%d torn=%d", &whole, &misses, &torn),
                  3)
            << line;
        EXPECT_EQ(torn, 0);
        // Each helper does one load per round, so 500 rounds must add up to 500 results.
        EXPECT_EQ(whole + misses, 500);
        // Only the first load can come before any store of its key.
        EXPECT_LE(misses, 1);
        EXPECT_EQ(helper->wait(), 0);
    }
}

} // namespace
} // namespace me
