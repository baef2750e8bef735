/*
 * Covers the integer parameter's record, its reads and its random draw, then the version group
 * that upgrades the marks of old projects. Values are placed directly in the host's records, as a
 * saved project would bring them, and read back inside a call of a chosen kind. The kind matters:
 * a parameter change may write to the records, a render may not.
 */
#include "effects/effect_instance.h"
#include "param_fixture.h"
#include "params/int_param.h"
#include "params/version_group.h"
#include "registration/release_versions.h"

namespace me::test {
namespace {

using namespace abi::param;

class IntParamTest : public ParamTest {
protected:
    IntParamTest() {
        number.init(&root, ParamKey(0, "Number", 0), "Number", 0, 99, 7, 0);
        setUpParams();
    }
    IntParam number;
};

TEST_F(IntParamTest, SendsItsRangesTwiceAndReadsTheHostsValue) {
    EXPECT_EQ(field<std::int32_t>(number, kType), kTypeInteger);
    EXPECT_EQ(field<std::int32_t>(number, kValue), 7);
    // The limits are stored as two pairs, 0 and 99 at 124 and 128 and again at 132 and 136, with
    // the default 7 after them at 140.
    for (const std::size_t offset : {124u, 132u})
        EXPECT_EQ(field<std::int32_t>(number, offset), 0);
    for (const std::size_t offset : {128u, 136u})
        EXPECT_EQ(field<std::int32_t>(number, offset), 99);
    EXPECT_EQ(field<std::int32_t>(number, 140), 7);
    setField<std::int32_t>(number, kValue, 42);
    EXPECT_EQ(number.value(*call(abi::command::kRender)), 42);
}

TEST_F(IntParamTest, RandomizeDrawsTheFirstWordOfTheSeededEngine) {
    // Seed 5489 at index 0: the engine's first word is 3499211612, 0.8147 of 2^32.
    inCall(abi::command::kParamChanged,
           [&](CallContext& context) { number.randomize(context, 5489); });
    // 0.8147 times 99 is 80.66, and the fraction is dropped; rounding would give 81.
    EXPECT_EQ(field<std::int32_t>(number, kValue), 80);
    // A call that may not write leaves the value alone.
    auto render = call(abi::command::kRender);
    number.randomize(*render, 1);
    EXPECT_EQ(number.value(*render), 80);
}

class VersionGroupTest : public ParamTest {
protected:
    // Called by each test instead of a constructor, because the kind of legacy mark must be chosen
    // before the parameters are set up.
    void define(bool legacyFloat) {
        group.define(&root, kCurrentVersion,
                     {ParamKey(30, "Version", 0), ParamKey(31, "Version end", 0),
                      ParamKey(32, "Saved with", 0), ParamKey(33, "Layout", 0)},
                     true, legacyFloat);
        setUpParams();
    }
    void setVersion(Version version) {
        setField<double>(group.versionParam(), kValue, version.sortKey());
    }
    // The call has ended when this returns, so the tests can look in the records for what the read
    // wrote.
    Version readIn(std::uint32_t command) {
        Version version;
        inCall(command, [&](CallContext& context) { version = group.currentVersion(context); });
        return version;
    }
    ParamVersionGroup group;
};

TEST_F(VersionGroupTest, OldProjectsAreUpgradedOnceByAWritingCall) {
    define(false);
    setVersion(kZeroVersion);
    setField<std::int32_t>(group.legacyInt(), kValue, 5);
    EXPECT_EQ(readIn(abi::command::kRender), kVersion3_0_3); // a render does not write
    EXPECT_EQ(field<std::int32_t>(group.legacyInt(), kValue), 5);
    // The same answer as in the render, but now it is stored: the mark goes from 5 to 99 and the
    // version parameter from zero to 3.0.3.
    EXPECT_EQ(readIn(abi::command::kParamChanged), kVersion3_0_3);
    EXPECT_EQ(field<std::int32_t>(group.legacyInt(), kValue), 99);
    EXPECT_EQ(Version::fromFloat(float(field<double>(group.versionParam(), kValue))),
              kVersion3_0_3);
    EXPECT_EQ(readIn(abi::command::kParamChanged), kVersion3_0_3);

    // With a mark of 0 there is nothing to upgrade, and the zero version is returned unchanged.
    setField<std::int32_t>(group.legacyInt(), kValue, 0);
    setVersion(kZeroVersion);
    EXPECT_EQ(readIn(abi::command::kRender), kZeroVersion);
}

TEST_F(VersionGroupTest, LaterVersionsAreKeptAndTheFloatVariantHasItsOwnMarks) {
    define(true);
    setVersion(kVersion3_7_0);
    setField<double>(group.legacyFloat(), kValue, 0.0);
    EXPECT_EQ(readIn(abi::command::kParamChanged), kVersion3_7_0);
    EXPECT_EQ(field<double>(group.legacyFloat(), kValue), 0.0);

    // The float mark leads to other results than the integer one: 0.75 gives version 3.6.3 and is
    // replaced by 1.0, where the integer 5 gave 3.0.3 and 99.
    setVersion(kZeroVersion);
    setField<double>(group.legacyFloat(), kValue, 0.75);
    EXPECT_EQ(readIn(abi::command::kParamChanged), kVersion3_6_3);
    EXPECT_EQ(field<double>(group.legacyFloat(), kValue), 1.0);
}

} // namespace
} // namespace me::test
