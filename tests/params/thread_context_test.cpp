// Seeded ranges given without a context take effect only while the thread serves parameter
// set-up, as the layout code that a set-up runs does.

#include "call_contexts.h"
#include "params/float_param.h"
#include "params/param_kinds.h"
#include "params/point_param.h"
#include "runtime/trace/thread_trace.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(ThreadCallContext, RangesWithoutAContextUseTheCallTheThreadServes) {
    standin::Host host;
    const auto setUp =
        test::commandContext(host, abi::command::kParamSetup, {.params = host.paramArray()});
    const auto update =
        test::commandContext(host, abi::command::kUpdateParamUi, {.params = host.paramArray()});
    FloatParam slider;
    slider.init(nullptr, ParamKey(1, "Amount", 0), "Amount", 0.0f, 10.0f, 0.0f, 1, 0);
    ChoiceListParam list;
    list.init(nullptr, ParamKey(2, "Mode", 0), "Mode", "a|b|c", 0, 0);

    slider.setRandomRange(1.0f, 2.0f, 0.5f); // outside any host call
    {
        const ThreadTraceBufferGuard serving = ThreadTraceRegistry::registerThread(update.get());
        slider.setRandomRangeInts(3, 4, 1);
    }
    EXPECT_EQ(slider.seedMin(), 0.0f);
    {
        const ThreadTraceBufferGuard serving = ThreadTraceRegistry::registerThread(setUp.get());
        slider.setRandomRange(1.0f, 2.0f, 0.5f);
        list.setRandomRange(1, 1);
    }
    EXPECT_EQ(slider.seedMin(), 1.0f);
    EXPECT_EQ(slider.seedMax(), 2.0f);
    EXPECT_EQ(slider.seedStep(), 0.5f);
    EXPECT_TRUE(list.ownRange());
}

} // namespace
} // namespace me
