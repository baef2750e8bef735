/*
 * Sets up a parameter root with two layer inputs and checks what reaches the host: the records,
 * and the announcement of each input's index. The same set-up runs twice under different
 * application codes, and the second run must announce nothing.
 */
#include "call_contexts.h"
#include "host/records/param_registry.h"
#include "params/layer_input_param.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using namespace me::standin;

// setUp is a plain helper and not the framework's SetUp: the test calls it itself with the
// application code it wants.
struct LayerInputTest : ::testing::Test {
    // Parameter set-up of a root holding two layer inputs; returns the records handed over.
    std::vector<ParamBytes> setUp(std::uint32_t hostCode) {
        host.inputRecord().set<std::uint32_t>(abi::input::kAppCode, hostCode);
        ParamRoot root(registry);
        LayerInputParam own, optional;
        own.create(&root, ParamKey(1, "Layer", 0));
        optional.init(&root, ParamKey(2, "Matte", 0), "Matte", true);
        {
            const auto context = test::commandContext(host, abi::command::kParamSetup,
                                                      {.params = host.paramArray()});
            // The test runs this set-up twice on one registry, so the entries of the earlier run
            // are dropped first.
            registry.clear();
            root.addToHost(*context);
            context->paramTable().applyChanges(*context);
        }
        return host.addedRecords();
    }
    Host host;
    ParamRegistry registry;
};

TEST_F(LayerInputTest, RecordsCarryTheOptionAndOneHostHearsOfEachInput) {
    std::vector<std::int32_t> announced;
    host.program<abi::slot::AnnounceLayerInput>([&](void* ref, std::int32_t index) {
        EXPECT_EQ(ref, host.effectReference().data());
        announced.push_back(index);
        return 0;
    });
    const auto records = setUp(abi::app::kPrMr);
    ASSERT_EQ(records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(abi::load<std::int32_t>(records[i].data(), abi::param::kType),
                  abi::param::kTypeLayer);
        // The input made by create carries 0; the one made by init with true as its last argument
        // carries -1.
        EXPECT_EQ(abi::load<std::int32_t>(records[i].data(), abi::param::kLayerOption),
                  i == 0 ? 0 : -1);
        // Animatable: the record does not ask the host to keep it still.
        EXPECT_EQ(abi::load<std::uint32_t>(records[i].data(), abi::param::kFlags), 0u);
    }
    EXPECT_EQ(announced, (std::vector<std::int32_t>{1, 2}));
    // The registry and the announcement must agree on the index: Matte is 2 in both.
    EXPECT_EQ(registry.indexOf(ParamKey(2, "Matte", 0)), 2);

    announced.clear();
    setUp(abi::app::kPPro);
    EXPECT_TRUE(announced.empty());
}

} // namespace
} // namespace me
