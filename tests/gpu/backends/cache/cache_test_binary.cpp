/*
 * Makes program binaries that can be checked without a second copy: a 16-byte mark holds writer,
 * round and key, and the rest is a pseudo-random run seeded from that mark. The check recomputes
 * the run from the mark it finds, so it needs to be told only the key and the size.
 */
#include "cache_test_binary.h"

#include <cstring>

namespace me::test {
namespace {

constexpr std::size_t kMarkBytes = 16;

void fillFrom(std::uint8_t* out, std::size_t count, std::uint64_t seed) {
    for (std::size_t i = 0; i < count; ++i) {
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        out[i] = static_cast<std::uint8_t>(seed >> 56);
    }
}

std::uint64_t seedOf(const std::uint8_t* mark) {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, mark, 8);
    std::memcpy(&b, mark + 8, 8);
    return a * 0x9E3779B97F4A7C15ull ^ b;
}

} // namespace

ProgramBinary markedBinary(std::uint64_t key, std::uint32_t writer, std::uint32_t round,
                           std::size_t size) {
    // A size below 16 is raised to 16, so isWholeMarkedBinary refuses the result when asked with
    // the smaller size.
    ProgramBinary binary(size < kMarkBytes ? kMarkBytes : size);
    std::memcpy(binary.data(), &writer, 4);
    std::memcpy(binary.data() + 4, &round, 4);
    std::memcpy(binary.data() + 8, &key, 8);
    fillFrom(binary.data() + kMarkBytes, binary.size() - kMarkBytes, seedOf(binary.data()));
    return binary;
}

bool isWholeMarkedBinary(const ProgramBinary& binary, std::uint64_t key, std::size_t size) {
    if (binary.size() != size || size < kMarkBytes)
        return false;
    std::uint64_t markedKey = 0;
    std::memcpy(&markedKey, binary.data() + 8, 8);
    if (markedKey != key)
        return false;
    ProgramBinary expected(size - kMarkBytes);
    fillFrom(expected.data(), expected.size(), seedOf(binary.data()));
    return std::memcmp(expected.data(), binary.data() + kMarkBytes, expected.size()) == 0;
}

} // namespace me::test
