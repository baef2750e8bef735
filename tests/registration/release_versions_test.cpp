/*
 * Pins the table of named versions, entry by entry, and the relations between the constants. The
 * expected list is written out a second time here, so a changed, added, removed or moved entry
 * fails until both sides agree. The second test covers equal constants and the order of versions.
 */
#include "registration/release_versions.h"

#include <gtest/gtest.h>
#include <iterator>

namespace me {
namespace {

TEST(ReleaseVersions, HoldsTheTableInOrder) {
    // Several names share a value, such as the four that hold 0.0.0, so names are compared as well
    // as values. A new current version touches the rows of kPluginVersion and kCurrentVersion and
    // needs its own row at the end, besides the checks in the next test.
    const NamedVersion expected[] = {
        {"kPluginVersion", Version(26, 3, 0)}, {"kZeroVersion", Version(0, 0, 0)},
        {"kMaxVersion", Version(99, 99, 99)},  {"kNoVersion", Version(0, 0, 0)},
        {"kLayoutVersion", Version(0, 0, 0)},  {"kCurrentVersion", Version(26, 3, 0)},
        {"kVersion3_0_3", Version(3, 0, 3)},   {"kVersion3_6_3", Version(3, 6, 3)},
        {"kVersion3_7_0", Version(3, 7, 0)},   {"kVersion4_0_0", Version(4, 0, 0)},
        {"kVersion4_1_0", Version(4, 1, 0)},   {"kVersion4_1_5", Version(4, 1, 5)},
        {"kVersion4_2_0", Version(4, 2, 0)},   {"kVersion4_3_0", Version(4, 3, 0)},
        {"kVersion4_4_0", Version(4, 4, 0)},   {"kVersion4_4_1", Version(4, 4, 1)},
        {"kVersion4_4_2", Version(4, 4, 2)},   {"kVersion4_5_0", Version(4, 5, 0)},
        {"kVersion4_5_1", Version(4, 5, 1)},   {"kVersion4_5_3", Version(4, 5, 3)},
        {"kVersion4_5_4", Version(4, 5, 4)},   {"kVersion4_5_5", Version(4, 5, 5)},
        {"kVersion4_5_7", Version(4, 5, 7)},   {"kVersion4_6_0", Version(4, 6, 0)},
        {"kVersion4_6_1", Version(4, 6, 1)},   {"kVersion4_6_2", Version(4, 6, 2)},
        {"kVersion4_6_5", Version(4, 6, 5)},   {"kVersion4_6_6", Version(4, 6, 6)},
        {"kVersion4_7_0", Version(4, 7, 0)},   {"kVersion4_8_0", Version(4, 8, 0)},
        {"kVersion4_8_4", Version(4, 8, 4)},   {"kVersion4_9_0", Version(4, 9, 0)},
        {"kVersion5_0_0", Version(5, 0, 0)},   {"kVersion5_1_2", Version(5, 1, 2)},
        {"kVersion5_2_0", Version(5, 2, 0)},   {"kVersion5_2_5", Version(5, 2, 5)},
        {"kVersion5_2_6", Version(5, 2, 6)},   {"kVersion5_3_0", Version(5, 3, 0)},
        {"kVersion25_0_0", Version(25, 0, 0)}, {"kVersion25_0_4", Version(25, 0, 4)},
        {"kVersion25_0_6", Version(25, 0, 6)}, {"kVersion25_0_7", Version(25, 0, 7)},
        {"kVersion25_0_9", Version(25, 0, 9)}, {"kVersion25_0_10", Version(25, 0, 10)},
        {"kVersion25_1_0", Version(25, 1, 0)}, {"kVersion25_1_1", Version(25, 1, 1)},
        {"kVersion25_2_0", Version(25, 2, 0)}, {"kVersion25_2_5", Version(25, 2, 5)},
        {"kVersion25_3_0", Version(25, 3, 0)}, {"kVersion25_5_0", Version(25, 5, 0)},
        {"kVersion25_6_0", Version(25, 6, 0)}, {"kVersion26_0_0", Version(26, 0, 0)},
        {"kVersion26_2_0", Version(26, 2, 0)}, {"kVersion26_3_0", Version(26, 3, 0)},
    };
    // Stops the test on a different size, since the loop indexes the table by the length of the
    // expected list and could run past its end.
    ASSERT_EQ(kReleaseVersionTable.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(kReleaseVersionTable[i].name, expected[i].name) << i;
        EXPECT_EQ(kReleaseVersionTable[i].value, expected[i].value) << expected[i].name;
    }
}

TEST(ReleaseVersions, AliasesHoldTheirSources) {
    // Only values are compared here.
    EXPECT_EQ(kCurrentVersion, kPluginVersion);
    // The current version must also be one of the numbered ones, so this line and the text below
    // move with each release.
    EXPECT_EQ(kCurrentVersion, kVersion26_3_0);
    EXPECT_EQ(kCurrentVersion.toText(), "26.3.0");
    EXPECT_EQ(kNoVersion, kZeroVersion);
    EXPECT_EQ(kLayoutVersion, kZeroVersion);
    // Parts compare as numbers: 10 is above 9, although the text "25.0.10" sorts before "25.0.9".
    // In the same way 26 is above 5 on the next line.
    EXPECT_GT(kVersion25_0_10, kVersion25_0_9);
    EXPECT_GT(kVersion26_3_0, kVersion5_3_0);
    // The maximum has to stay above the newest release.
    EXPECT_GT(kMaxVersion, kVersion26_3_0);
}

} // namespace
} // namespace me
