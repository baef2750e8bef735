/*
 * Checks that the generator yields the same sequence as std::mt19937 for the same seed, that its
 * scaled draws stay within their bounds, and that the shared global instance does not start from
 * the default seed.
 */
#include "runtime/values/random_generator.h"

#include <gtest/gtest.h>
#include <random>

namespace {

TEST(RandomGenerator, StandardSequence) {
    me::RandomGenerator g;
    g.seed(5489);
    EXPECT_EQ(g.next(), 3499211612u);
    std::mt19937 reference(5489);
    // Drops the number that g has already given, so that both generators stand at the same place.
    reference();
    for (int i = 0; i < 2000; ++i) // across two regenerations of the state
        ASSERT_EQ(g.next(), reference()) << i;
}

TEST(RandomGenerator, SeedingForms) {
    me::RandomGenerator a, b, c;
    a.seed(12345);
    b.seedWithoutDefault(12345);
    std::mt19937 reference(12345);
    for (int i = 0; i < 10; ++i) {
        const std::uint32_t expected = reference();
        EXPECT_EQ(a.next(), expected);
        EXPECT_EQ(b.next(), expected);
    }
    // A new seed starts a new block even in the middle of one.
    c.seed(1);
    // One draw moves the generator into a block, so the next seed has to discard the rest of it.
    c.next();
    c.seed(12345);
    EXPECT_EQ(c.next(), std::mt19937(12345)());
}

TEST(RandomGenerator, DrawsStayInTheirRanges) {
    me::RandomGenerator g;
    g.seed(5489);
    for (int i = 0; i < 10000; ++i) {
        const float u = g.uniform01();
        // Both ends are allowed in this and the following range checks.
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    for (int i = 0; i < 10000; ++i) {
        const std::int32_t v = g.uniformInt(0, 10);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 10);
        const float s = g.uniformSigned();
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
        const float r = g.uniformRange(2.0f, 4.0f);
        ASSERT_GE(r, 2.0f);
        ASSERT_LE(r, 4.0f);
    }
}

TEST(RandomGenerator, WideRangesStayInRange) {
    me::RandomGenerator g;
    for (int i = 0; i < 10000; ++i) {
        // This range holds 2^32 values, a count that would wrap to 0 in 32 bits.
        const std::int32_t v = g.uniformInt(INT32_MIN, INT32_MAX);
        ASSERT_GE(v, INT32_MIN);
        ASSERT_LE(v, INT32_MAX);
    }
    EXPECT_EQ(g.uniformInt(7, 7), 7);
}

TEST(RandomGenerator, GlobalOneIsSeededFromTheSystem) {
    me::RandomGenerator fresh;
    me::RandomGenerator& global = me::globalRandom();
    EXPECT_EQ(&global, &me::globalRandom());
    // Equal only if the system gave 5489, which the default start already uses.
    bool differs = false;
    // Four pairs are drawn so that one chance match does not fail the test.
    for (int i = 0; i < 4; ++i)
        differs |= global.next() != fresh.next();
    EXPECT_TRUE(differs);
}

} // namespace
