// Helper process of the program-cache tests. Commands:
//   hold ROOT KIND [FIRST]   use the FIRST cache kind once (a store), then take the KIND
//                            cache's lock; print "held" or "busy" and keep it until stdin ends
//   race ROOT WRITER ROUNDS  each round stores a 64 KiB binary under one of two keys and loads
//                            the other; print "whole=W misses=M torn=T"
// KIND and FIRST are "opencl" or "cuda"; ROOT is the folder that holds the cache folders.
#include "cache_test_binary.h"
#include "gpu/backends/cache/program_cache.h"
#include "helper_process.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr std::uint64_t kRaceKeys[2] = {0x1111, 0x2222};
constexpr std::size_t kRaceBinaryBytes = 64 * 1024;

me::ProgramCache cacheOf(const std::string& kind, const char* root) {
    me::ProgramCache cache =
        kind == "cuda" ? me::ProgramCache::forCuda() : me::ProgramCache::forOpenCl();
    cache.setRoot(juce::File(juce::String::fromUTF8(root)));
    return cache;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold" && (argc == 4 || argc == 5)) {
        if (argc == 5)
            cacheOf(argv[4], argv[2]).storeBinary(1, me::test::markedBinary(1, 0, 0, 16));
        me::ProgramCache::Lock lock;
        const bool held = cacheOf(argv[3], argv[2]).lock(lock);
        std::printf("%s\n", held ? "held" : "busy");
        std::fflush(stdout);
        me::test::waitForEndOfInput();
        return 0;
    }
    if (command == "race" && argc == 5) {
        const me::ProgramCache cache = cacheOf("opencl", argv[2]);
        const auto writer = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
        const auto rounds = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
        int whole = 0, misses = 0, torn = 0;
        for (std::uint32_t round = 0; round < rounds; ++round) {
            const std::uint64_t mine = kRaceKeys[round % 2];
            const std::uint64_t other = kRaceKeys[(round + 1) % 2];
            cache.storeBinary(mine, me::test::markedBinary(mine, writer, round, kRaceBinaryBytes));
            me::ProgramBlob blob;
            if (!cache.load(other, blob))
                ++misses;
            else if (me::test::isWholeMarkedBinary(blob.data, other, kRaceBinaryBytes))
                ++whole;
            else
                ++torn;
        }
        std::printf("whole=%d misses=%d torn=%d\n", whole, misses, torn);
        return 0;
    }
    std::fprintf(stderr, "unknown command\n");
    return 2;
}
