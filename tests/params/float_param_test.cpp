/*
 * Pins the arithmetic of the float parameter: how writes are clamped, how reads are rounded and
 * where seeded draws come from. The first tests use a parameter without a host; the others
 * register a fractional slider and a whole-number one and exchange f64 values with the host's
 * records. A test may write through the parameter, which clamps, or straight into the record,
 * which does not, so reads also meet values far outside the range.
 */
#include "param_fixture.h"
#include "params/float_param.h"
#include "params/seeded_uniform.h"

#include <cmath>
#include <limits>

namespace me::test {
namespace {

using namespace abi::param;

TEST(FloatParamRanges, ResetValueIsZeroClampedIntoTheRange) {
    // The default of 1 is the same in each case and has no part in the result: 0 is lowered to -2
    // in -10..-2 and raised to 3 in 3..9, and a range that ends at 0 keeps it.
    struct Case {
        float minimum, maximum, reset;
    } cases[] = {{-10, -2, -2}, {3, 9, 3}, {-1, 1, 0}, {0, 5, 0}, {-5, 0, 0}};
    for (const Case& c : cases) {
        FloatParam param;
        param.init(nullptr, ParamKey(1, "p", 0), "p", c.minimum, c.maximum, 1.0f, 1, 0);
        EXPECT_EQ(param.resetValue(), c.reset) << c.minimum << ".." << c.maximum;
    }
}

TEST(FloatParamRanges, IntegerInitialisersHaveNoDecimals) {
    FloatParam whole(param_kind::kWholeFloat);
    whole.initFromInts(nullptr, ParamKey(1, "Seed", 0), "Seed", 0, 99999, 0, 0);
    EXPECT_EQ(whole.precision(), 0);
    EXPECT_EQ(whole.minimum(), 0.0f);
    EXPECT_EQ(whole.maximum(), 99999.0f);
    EXPECT_EQ(whole.defaultValue(), 0.0f);
    EXPECT_EQ(whole.key().kind(), param_kind::kWholeFloat);
    // The step stays 0.1 for a whole-number parameter too; a drawn value is rounded when it is
    // applied.
    EXPECT_EQ(whole.seedStep(), 0.1f);
    EXPECT_TRUE(whole.ownRange());
}

class FloatParamTest : public ParamTest {
protected:
    FloatParamTest() {
        slider.init(&root, ParamKey(1, "Amount", 0), "Amount", 0.0f, 100.0f, 40.0f, 1, 0);
        count.initFromInts(&root, ParamKey(2, "Count", 0), "Count", -50, 50, 7, 0);
        setUpParams();
    }
    // Reads the record directly, so that a check of a write does not depend on floatValue.
    double hostValue(const ParamDef& param) { return field<double>(param, kValue); }

    FloatParam slider;
    FloatParam count{param_kind::kWholeFloat};
};

TEST_F(FloatParamTest, WritesClampToTheRangeAndANanStaysNan) {
    for (auto [written, stored] : {std::pair{150.0f, 100.0f}, {-5.0f, 0.0f}, {12.5f, 12.5f}}) {
        inCall(abi::command::kParamChanged,
               [&](CallContext& context) { slider.setFloatValue(context, written); });
        EXPECT_EQ(hostValue(slider), stored) << written;
    }
    // A NaN must pass through the clamp instead of becoming one of the limits. It needs isnan
    // below, because it never equals itself.
    inCall(abi::command::kParamChanged,
           [&](CallContext& context) { slider.setFloatValue(context, std::nanf("")); });
    EXPECT_TRUE(std::isnan(hostValue(slider)));
}

TEST_F(FloatParamTest, ReadsRoundToWholeNumbersWithoutUndefinedConversions) {
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. Reads do not clamp to
    // -50..50: 1e20 becomes the largest int32, not 50. A double of 1e300 does not fit a float and
    // reads as infinity.
    struct Case {
        double host;
        float asFloat;
        std::int32_t asInt;
    } cases[] = {
        {2.5, 2.5f, 3},
        {-2.5, -2.5f, -3},
        {2.4, 2.4f, 2},
        {std::nan(""), std::nanf(""), 7}, // the rounded default
        {1e20, 1e20f, std::numeric_limits<std::int32_t>::max()},
        {-1e20, -1e20f, std::numeric_limits<std::int32_t>::min()},
        {1e300, std::numeric_limits<float>::infinity(), std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) {
        setField<double>(count, kValue, c.host);
        auto context = call(abi::command::kUpdateParamUi);
        const float read = count.floatValue(*context);
        // Two NaNs compare unequal, so that case passes through the second half of the condition.
        EXPECT_TRUE(read == c.asFloat || (std::isnan(read) && std::isnan(c.asFloat))) << c.host;
        EXPECT_EQ(count.intValue(*context), c.asInt) << c.host;
    }
    // Callback calls read the host's f64 value.
    setField<double>(count, kValue, -3.5);
    auto context = callback();
    // The host's value must be set before the cache is loaded from it.
    context->paramCache().ensureLoaded(*context);
    EXPECT_EQ(count.floatValue(*context), -3.5f);
    EXPECT_EQ(count.intValue(*context), -4);
}

TEST_F(FloatParamTest, RandomRangesChangeOnlyDuringParameterSetUp) {
    // These two calls and the callback below must leave the limits and the step as init set them:
    // 0, 100 and 0.1.
    for (std::uint32_t command : {abi::command::kParamChanged, abi::command::kUpdateParamUi}) {
        auto context = call(command);
        slider.setRandomRange(*context, 10.0f, 20.0f, 5.0f);
    }
    auto gpu = callback();
    slider.setRandomRange(*gpu, 10.0f, 20.0f, 5.0f);
    EXPECT_EQ(slider.seedMin(), 0.0f);
    EXPECT_EQ(slider.seedMax(), 100.0f);
    EXPECT_EQ(slider.seedStep(), 0.1f);

    auto setUp = call(abi::command::kParamSetup);
    slider.setRandomRangeInts(*setUp, 10, 20, 5);
    EXPECT_EQ(slider.seedMin(), 10.0f);
    EXPECT_EQ(slider.seedMax(), 20.0f);
    EXPECT_EQ(slider.seedStep(), 5.0f);
    auto context = call(abi::command::kParamChanged);
    // An empty ParamValue asks for a draw, which must now use the new limits 10 and 20 and the
    // step 5. The 1 in the expected call is the slider's key index; count uses 2.
    slider.applySeededValue(*context, 3, ParamValue());
    EXPECT_EQ(slider.floatValue(*context), seededUniform(10.0f, 20.0f, 3, 1, 0, 5.0f));
}

TEST_F(FloatParamTest, SeededValuesDrawFromTheOwnRangeOrTakeAValueOfTheirType) {
    for (std::int32_t seed = 1; seed <= 30; ++seed) {
        auto context = call(abi::command::kParamChanged);
        slider.applySeededValue(*context, seed, ParamValue());
        EXPECT_FLOAT_EQ(slider.floatValue(*context), seededUniform(0.0f, 100.0f, seed, 1, 0, 0.1f));
        // A floating value is not converted to 3 for the whole-number parameter: it is ignored and
        // a draw takes its place.
        count.applySeededValue(*context, seed, ParamValue::floating(3.3f)); // not its type
        const float drawn = count.floatValue(*context);
        // The draw itself has steps of 0.1, so the expected number is rounded here as well.
        EXPECT_EQ(drawn, std::round(seededUniform(-50.0f, 50.0f, seed, 2, 0, 0.1f)));
    }
    auto context = call(abi::command::kParamChanged);
    // A value of the parameter's own type replaces the draw, and the seed has no effect.
    slider.applySeededValue(*context, 5, ParamValue::floating(33.0f));
    EXPECT_EQ(slider.floatValue(*context), 33.0f);
    count.applySeededValue(*context, 5, ParamValue::integer(-80)); // clamped like any write
    EXPECT_EQ(count.intValue(*context), -50);
    // Reset goes to 0, the value nearest zero in the range, while the default below is 40.
    slider.applyResetValue(*context);
    EXPECT_EQ(slider.floatValue(*context), 0.0f);
    slider.applyDefault(*context);
    EXPECT_EQ(slider.floatValue(*context), 40.0f);
}

} // namespace
} // namespace me::test
