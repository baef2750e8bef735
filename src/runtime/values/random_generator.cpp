/*
 * Keeps a 624-word Mersenne Twister state and draws 32-bit words from it. Every seeding path fills
 * the array and leaves the index at its end, so the next draw renews the whole block before it
 * reads; each draw then scrambles one word. The integer helper and the shared generator build on
 * these draws.
 */
#include "runtime/values/random_generator.h"

#include "runtime/values/saturating_cast.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace me {

void RandomGenerator::initialise(std::uint32_t value) {
    state_[0] = value;
    for (int i = 1; i < kStateSize; ++i)
        state_[i] =
            1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
    index_ = kStateSize;
}

void RandomGenerator::seed(std::uint32_t value) {
    initialise(kDefaultSeed);
    initialise(value);
}

void RandomGenerator::seedWithoutDefault(std::uint32_t value) {
    initialise(value);
}

void RandomGenerator::seedFromSystem() {
    seed(std::random_device{}());
}

void RandomGenerator::regenerate() {
    constexpr int kShift = 397;
    for (int i = 0; i < kStateSize; ++i) {
        const std::uint32_t y =
            (state_[i] & 0x80000000u) | (state_[(i + 1) % kStateSize] & 0x7FFFFFFFu);
        // From i = 227 on, the shifted index wraps to words already renewed in this pass, so the
        // update must run in place and upwards.
        state_[i] = state_[(i + kShift) % kStateSize] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    index_ = 0;
}

std::uint32_t RandomGenerator::next() {
    if (index_ >= kStateSize)
        regenerate();
    std::uint32_t y = state_[index_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

std::int32_t RandomGenerator::uniformInt(std::int32_t a, std::int32_t b) {
    const float span = static_cast<float>(std::int64_t{b} - std::int64_t{a});
    const std::int64_t offset = saturatingCast<std::int64_t>(std::floor(uniform01() * span));
    const std::int64_t value = std::int64_t{a} + offset;
    // A rounded span can overshoot: 0 to 2147483647 becomes 2^31, so u = 1 lands one past b.
    // Ordering the bounds keeps the clamp valid when a > b.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, std::min(a, b), std::max(a, b)));
}

RandomGenerator& globalRandom() {
    static RandomGenerator generator = [] {
        RandomGenerator g;
        g.seedFromSystem();
        return g;
    }();
    return generator;
}

} // namespace me
