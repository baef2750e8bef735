#include "params/seeded_uniform.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>

namespace me {
namespace {

double firstUnit(std::uint32_t engineSeed) {
    std::mt19937 engine(engineSeed);
    return double(engine()) / 4294967296.0;
}

TEST(SeededUniform, DrawsOnceFromAnEngineSeededWithSeedIndexAndSalt) {
    EXPECT_EQ(seededEngineSeed(7, 3, 1), 7u + 300u + 1u);
    EXPECT_DOUBLE_EQ(seededUnit(7, 3, 1), firstUnit(308));
    // The sum wraps in 32 bits instead of overflowing a signed integer.
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(seededEngineSeed(big, big, 5), std::uint32_t(big) + std::uint32_t(big) * 100u + 5u);
    EXPECT_EQ(seededEngineSeed(-1, 0, 0), 0xFFFFFFFFu);

    EXPECT_EQ(seededUniform(0, 1000, 7, 3, 1, kNoStep), std::int32_t(1000 * firstUnit(308)));
    EXPECT_DOUBLE_EQ(seededUniform(2.0, 4.0, 7, 3, 1, -1.0), 2.0 + 2.0 * firstUnit(308));
}

TEST(SeededUniform, DependsOnlyOnSeedIndexAndSalt) {
    const float first = seededUniform(0.0f, 1.0f, 42, 5, 0, 0.0f);
    seededUniform(0.0f, 1.0f, 99, 1, 0, 0.0f); // an unrelated draw in between
    EXPECT_EQ(seededUniform(0.0f, 1.0f, 42, 5, 0, 0.0f), first);
    // Indexes one apart start 100 seeds apart; salt 100 meets the next index.
    EXPECT_NE(seededUnit(42, 5, 0), seededUnit(42, 6, 0));
    EXPECT_EQ(seededUnit(42, 5, 100), seededUnit(42, 6, 0));
}

struct IntegerRange {
    std::int32_t low, high, step;
    std::set<std::int32_t> allowed;
};

// "From0To10", "FromMinus4To4Step2": the same on every run, so the ctest names stay put.
std::string rangeName(const IntegerRange& range) {
    const auto number = [](std::int32_t n) {
        return n < 0 ? "Minus" + std::to_string(-std::int64_t(n)) : std::to_string(n);
    };
    std::string name = "From" + number(range.low) + "To" + number(range.high);
    if (range.step != kNoStep)
        name += "Step" + number(range.step);
    return name;
}

// The test driver names each case by its printed value too.
void PrintTo(const IntegerRange& range, std::ostream* out) {
    *out << rangeName(range);
}

class SeededIntegers : public testing::TestWithParam<IntegerRange> {};

TEST_P(SeededIntegers, CoverExactlyTheAllowedValues) {
    const IntegerRange& range = GetParam();
    std::set<std::int32_t> seen;
    for (std::int32_t seed = 1; seed <= 3000; ++seed)
        seen.insert(seededUniform(range.low, range.high, seed, 4, 0, range.step));
    EXPECT_EQ(seen, range.allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SeededIntegers,
    testing::Values(
        // Without a step the high bound never occurs.
        IntegerRange{0, 10, kNoStep, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // A negative low bound: the offset is truncated before low is added, so 0 never occurs.
        IntegerRange{-10, 0, kNoStep, {-10, -9, -8, -7, -6, -5, -4, -3, -2, -1}},
        IntegerRange{-3, 2, 0, {-3, -2, -1, 0, 1}}, // a step of 0 is no step
        // A range that is a whole number of steps reaches its high bound.
        IntegerRange{-4, 4, 2, {-4, -2, 0, 2, 4}}, IntegerRange{1, 4, 1, {1, 2, 3, 4}},
        IntegerRange{0, 5, 2, {0, 2, 4}}),
    [](const testing::TestParamInfo<IntegerRange>& info) { return rangeName(info.param); });

TEST(SeededUniform, FloatStepsLandOnWholeStepsIncludingTheHighBound) {
    std::set<float> seen;
    for (std::int32_t seed = 1; seed <= 2000; ++seed)
        seen.insert(seededUniform(0.0f, 1.0f, seed, 2, 0, 0.25f));
    EXPECT_EQ(seen, (std::set<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));

    for (std::int32_t seed = 1; seed <= 2000; ++seed) {
        const double value = seededUniform(0.0, 0.3, seed, 2, 0, 0.1);
        EXPECT_GE(value, 0.0);
        EXPECT_LE(value, 0.3) << "seed " << seed;
    }
}

TEST(SeededUniform, NonPositiveStepsMeanNoStep) {
    for (std::int32_t seed = 1; seed <= 50; ++seed) {
        const float unstepped = seededUniform(-2.0f, 3.0f, seed, 1, 0, -1.0f);
        EXPECT_EQ(seededUniform(-2.0f, 3.0f, seed, 1, 0, 0.0f), unstepped);
        EXPECT_EQ(seededUniform(-2.0f, 3.0f, seed, 1, 0, -0.5f), unstepped);
        EXPECT_EQ(seededUniform(-5, 5, seed, 1, 0, -7), seededUniform(-5, 5, seed, 1, 0, kNoStep));
    }
}

TEST(SeededUniform, SixtyFourBitRangesStayInside) {
    const std::uint64_t low = 1ull << 40;
    for (std::int32_t seed = 1; seed <= 200; ++seed) {
        const std::uint64_t value = seededUniform(low, low + 10, seed, 0, 0, std::int64_t(kNoStep));
        EXPECT_GE(value, low);
        EXPECT_LT(value, low + 10);
    }
    EXPECT_EQ(seededUniform(std::uint64_t(5), std::uint64_t(5), 1, 0, 0, std::int64_t(1)), 5u);
}

} // namespace
} // namespace me
