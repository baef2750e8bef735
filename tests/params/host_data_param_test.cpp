/*
 * Checks the fixed key of the host data control and the parameter record it sends, which takes one
 * of two forms depending on the host's application code. A run of setUp sets that code, registers
 * the control, adds it to the fake host in a set-up call and returns the record for the test to
 * read by byte offset.
 */
#include "call_contexts.h"
#include "host/records/param_registry.h"
#include "params/host_data_param.h"
#include "params/param_effect.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using namespace me::standin;

struct Owner : ParamEffect {};

struct HostDataParamTest : ::testing::Test {
    ParamBytes setUp(std::uint32_t hostCode) {
        // Set before the control is added, because the record's type is chosen from it.
        host.inputRecord().set<std::uint32_t>(abi::input::kAppCode, hostCode);
        ParamRoot root(registry);
        HostDataParam control;
        control.init(owner, &root);
        {
            const auto context = test::commandContext(host, abi::command::kParamSetup,
                                                      {.params = host.paramArray()});
            registry.clear();
            root.addToHost(*context);
            context->paramTable().applyChanges(*context);
        }
        // The host is shared by the runs of a test, so the newest record is the one this run
        // added.
        return host.addedRecords().back();
    }
    Host host;
    ParamRegistry registry;
    Owner owner;
};

TEST_F(HostDataParamTest, TheKeyIsTheOneTheHostStores) {
    const ParamKey& key = HostDataParam::fixedKey();
    // Written out as numbers, so that a change in the hashing fails here too.
    EXPECT_EQ(key.index(), 8022);
    EXPECT_EQ(key.kind(), 23u);
    EXPECT_EQ(key.indexHash(), 0x18586b2fu);
    EXPECT_EQ(key.caseHash(), 0x2d8a57ecu);
    EXPECT_EQ(key.foldedHash(), 0x2d8a57ecu);
}

TEST_F(HostDataParamTest, TheRecordTypeFollowsTheHost) {
    const ParamBytes other = setUp(abi::app::kPPro);
    const unsigned char* r = other.data();
    EXPECT_EQ(abi::load<std::int32_t>(r, abi::param::kType), abi::param::kTypeColour);
    EXPECT_EQ(abi::load<std::int16_t>(r, abi::param::kUiWidth), 267);
    EXPECT_EQ(abi::load<std::int16_t>(r, abi::param::kUiHeight), 150);
    EXPECT_NE(abi::load<std::uint32_t>(r, abi::param::kUiFlags) & abi::param::kUiCustom, 0u);
    EXPECT_EQ(r[56], 0xFF);
    EXPECT_EQ(r[57], 0);
    EXPECT_EQ(r[58], 0);
    EXPECT_EQ(r[59], 0);
    // The four bytes at 60 repeat those at 56.
    EXPECT_EQ(abi::load<std::uint32_t>(r, 60), abi::load<std::uint32_t>(r, 56));
    EXPECT_NE(abi::load<std::uint32_t>(r, abi::param::kFlags) & abi::param::kFlagSupervised, 0u);
    EXPECT_TRUE(owner.customUiHandled);

    // The first run has set the flag, and without this the last check would pass whatever the
    // second run did.
    owner.customUiHandled = false;
    const ParamBytes data = setUp(abi::app::kPrMr);
    EXPECT_EQ(abi::load<std::int32_t>(data.data(), abi::param::kType), abi::param::kTypeDataBlock);
    EXPECT_EQ(abi::load<std::uint16_t>(data.data(), 56), 1); // the host index
    EXPECT_EQ(abi::load<std::uint64_t>(data.data(), 64), 0u);
    EXPECT_TRUE(owner.customUiHandled);
}

} // namespace
} // namespace me
