#include "registration/release_versions.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(ReleaseVersions, HoldsTheTableInOrder) {
    ASSERT_EQ(kReleaseVersionTable.size(), 54u);
    EXPECT_EQ(kReleaseVersionTable[0].name, "kPluginVersion");
    EXPECT_EQ(kReleaseVersionTable[5].name, "kCurrentVersion");
    EXPECT_EQ(kReleaseVersionTable[6].value, Version(3, 0, 3));
    EXPECT_EQ(kReleaseVersionTable.back().value, Version(26, 3, 0));
    // After the six named constants the releases ascend strictly.
    for (std::size_t i = 7; i < kReleaseVersionTable.size(); ++i)
        EXPECT_LT(kReleaseVersionTable[i - 1].value, kReleaseVersionTable[i].value)
            << kReleaseVersionTable[i].name;
}

TEST(ReleaseVersions, AliasesHoldTheirSources) {
    EXPECT_EQ(kCurrentVersion, kPluginVersion);
    EXPECT_EQ(kCurrentVersion, kVersion26_3_0);
    EXPECT_EQ(kCurrentVersion.toText(), "26.3.0");
    EXPECT_EQ(kNoVersion, kZeroVersion);
    EXPECT_EQ(kLayoutVersion, kZeroVersion);
    EXPECT_GT(kVersion25_0_10, kVersion25_0_9);
    EXPECT_GT(kVersion26_3_0, kVersion5_3_0);
    EXPECT_GT(kMaxVersion, kVersion26_3_0);
}

} // namespace
} // namespace me
