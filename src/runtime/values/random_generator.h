#pragma once

#include <array>
#include <cstdint>

namespace me {

// MT19937 with single-precision helpers. u = next() / 2^32 in float, so the 128 largest
// outputs give exactly 1.0 (and uniformInt(a, b) then gives b).
class RandomGenerator {
public:
    RandomGenerator() { seed(kDefaultSeed); }

    static constexpr std::uint32_t kDefaultSeed = 5489;

    // The standard initialisation with the default seed, then with this one.
    void seed(std::uint32_t value);
    // As seed(), with a value from the system's entropy source.
    void seedFromSystem();
    void seedWithoutDefault(std::uint32_t value);

    std::uint32_t next();
    float uniform01() { return static_cast<float>(next()) / kScale; }
    float uniformRange(float a, float b) { return a + uniform01() * (b - a); }
    // a + floor(u * (b - a)), within [a, b].
    std::int32_t uniformInt(std::int32_t a, std::int32_t b);
    // In [-1, 1].
    float uniformSigned() { return uniform01() * 2.0f - 1.0f; }

private:
    static constexpr int kStateSize = 624;
    static constexpr float kScale = 4294967296.0f;

    void initialise(std::uint32_t value);
    void regenerate();

    std::array<std::uint32_t, kStateSize> state_{};
    int index_ = kStateSize;
};

// The process-wide generator that draws new seeds; seeded from the system on first use and
// used by one thread at a time (the thread that handles a host command).
RandomGenerator& globalRandom();

} // namespace me
