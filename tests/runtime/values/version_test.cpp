/*
 * Checks a four-part version that is held packed, one byte for each part, and also has a float
 * sort key. Versions are built from numbers, hex or dotted text, or a key, and then compared
 * through their parts, texts and keys. The build number counts in comparisons but is left out of
 * the key.
 */
#include "runtime/values/version.h"

#include <gtest/gtest.h>
#include <limits>

namespace me {
namespace {

TEST(Version, PacksPrintsAndKeys) {
    const Version v(26, 3, 0, 0);
    EXPECT_EQ(v.packed(), 0x1A030000u);
    EXPECT_EQ(v.toText(), "26.3.0");
    EXPECT_EQ(v.toText(true), "26.3.0.0");
    EXPECT_EQ(v.toHexText(), "1A030000");
    // The key is major * 10000 + minor * 100 + patch: 260000 + 300 + 0.
    EXPECT_EQ(v.sortKey(), 260300.0f);
    EXPECT_EQ(Version::fromHexText("1A030000"), v);
}

TEST(Version, KeyDecodesWithinTolerance) {
    EXPECT_EQ(Version::fromFloat(260300.0f), Version(26, 3, 0, 0));
    // The float just below 260300 that a host parameter may hand back.
    const Version below = Version::fromFloat(260299.984375f);
    // Floats of this size are 1/64 apart, so this is one step low; plain truncation would read it
    // as 26.2.99.
    EXPECT_EQ(below, Version(26, 3, 0));
    // The key is kept as it was given, not computed anew from the decoded parts.
    EXPECT_EQ(below.sortKey(), 260299.984375f);
    EXPECT_EQ(Version::packedFromKey(40700.0f), Version(4, 7, 0).packed());
}

TEST(Version, KeyOfHostileFloatsStaysInRange) {
    EXPECT_EQ(Version::packedFromKey(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(Version::packedFromKey(-5.0f), 0u);
    // A key far too large ends at the highest value a byte can hold.
    EXPECT_EQ(Version::fromFloat(1e30f).major(), 255);
}

TEST(Version, BuildCountsInComparisonButNotInKey) {
    const Version a(1, 2, 3, 4), b(1, 2, 3, 5);
    EXPECT_EQ(a.sortKey(), b.sortKey());
    EXPECT_NE(a, b);
    EXPECT_LT(a, b);
    EXPECT_GT(Version(2, 0, 0), Version(1, 255, 255));
    // Each part has two decimal digits in the key, so a minor of 100 carries over: both keys are
    // 20000.
    EXPECT_EQ(Version(1, 100, 0).sortKey(), Version(2, 0, 0).sortKey());
}

TEST(Version, ReadsDottedText) {
    struct Case {
        const char* text;
        Version expected;
    };
    // Parts wrap to a byte (300 gives 44), a fifth part is ignored, and an empty or non-numeric
    // part counts as 0. Digits are read up to the first other character, so "5a" gives 5.
    const Case cases[] = {
        {"4.7", Version(4, 7, 0, 0)},    {"1.2.3.4.5", Version(1, 2, 3, 4)},
        {"300.1.2", Version(44, 1, 2)},  {"", Version()},
        {"x.2..7", Version(0, 2, 0, 7)}, {"25.0.10", Version(25, 0, 10)},
        {"5a.3b", Version(5, 3, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Version::fromText(c.text), c.expected) << c.text;
    EXPECT_EQ(Version::fromText("26.3.0").sortKey(), 260300.0f);
}

TEST(Version, ComponentsClampTheirIndex) {
    Version v(1, 2, 3, 4);
    // An index past the top means the major number, and one below 0 means the build.
    EXPECT_EQ(v.component(7), 1);
    EXPECT_EQ(v.component(-1), 4);
    v.setComponent(9, 7);
    v.setPatch(8);
    EXPECT_EQ(v, Version(7, 2, 8, 4));
    // Setters have to refresh the key as well: 70000 + 200 + 8.
    EXPECT_EQ(v.sortKey(), 70208.0f);
    v.clear();
    EXPECT_TRUE(v.isClear());
    EXPECT_EQ(v.sortKey(), 0.0f);
}

} // namespace
} // namespace me
